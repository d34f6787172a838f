#include "platform/linux/eds/EdsContactStore.hpp"

#include <map>

namespace daridu::eds {
namespace {

// Contacts fetched per query after the matching UIDs are known: an early stop after 50 reads
// one batch.
constexpr std::size_t kBatch = 64;
// Every contact, as a query expression.
constexpr const char* kEveryContact = "(contains \"x-evolution-any-field\" \"\")";

struct StringListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_free); }
};
using StringList = std::unique_ptr<GList, StringListFree>;

struct StringSListFree {
    void operator()(GSList* list) const { g_slist_free_full(list, g_free); }
};
using StringSList = std::unique_ptr<GSList, StringSListFree>;

std::vector<std::string> strings(EContact* contact, EContactField field) {
    StringList values(static_cast<GList*>(e_contact_get(contact, field)));
    std::vector<std::string> found;
    for (GList* link = values.get(); link; link = link->next)
        found.push_back(text(static_cast<const gchar*>(link->data)));
    return found;
}

std::string field(EContact* contact, EContactField which) {
    return text(static_cast<const gchar*>(e_contact_get_const(contact, which)));
}

Error takeError(GError* error) {
    Error failure = describe(error);
    if (error) g_error_free(error);
    return failure;
}

// The expression matching exactly the contacts with these UIDs.
std::string uidExpression(const std::vector<std::string>& uids) {
    std::vector<EBookQuery*> parts;
    parts.reserve(uids.size());
    for (const auto& uid : uids)
        parts.push_back(e_book_query_field_test(E_CONTACT_UID, E_BOOK_QUERY_IS, uid.c_str()));
    // The "or" takes the parts over (unref = TRUE).
    EBookQuery* any = e_book_query_or(static_cast<gint>(parts.size()), parts.data(), TRUE);
    CharsPtr sexp(e_book_query_to_string(any));
    e_book_query_unref(any);
    return text(sexp.get());
}

enum class Visit { Continue, Stopped };

// The contacts with these UIDs, handed to `visit` in the UIDs' order until it says stop.
Result<Visit> visitBatch(EBookClient* client, const std::vector<std::string>& uids,
                         const std::function<bool(Contact&&)>& visit) {
    GSList* contacts = nullptr;
    GError* error = nullptr;
    if (!e_book_client_get_contacts_sync(client, uidExpression(uids).c_str(), &contacts, nullptr,
                                         &error))
        return takeError(error);
    ObjectSList owned(contacts);
    std::map<std::string, EContact*> byUid;
    for (GSList* link = contacts; link; link = link->next) {
        auto* contact = E_CONTACT(link->data);
        byUid.emplace(field(contact, E_CONTACT_UID), contact);
    }
    for (const auto& uid : uids) {
        // A contact deleted between the two queries is passed over.
        const auto found = byUid.find(uid);
        if (found != byUid.end() && !visit(contactOf(found->second))) return Visit::Stopped;
    }
    return Visit::Continue;
}

// One book: the UIDs of every match first (no contact is read for that), then the contacts
// themselves a batch at a time, so that an early stop reads little more than it hands out.
Result<Visit> enumerateBook(EBookClient* client, const std::string& sexp,
                            const std::function<bool(Contact&&)>& visit) {
    GSList* uidList = nullptr;
    GError* error = nullptr;
    if (!e_book_client_get_contacts_uids_sync(client, sexp.empty() ? kEveryContact : sexp.c_str(),
                                              &uidList, nullptr, &error))
        return takeError(error);
    StringSList owned(uidList);
    std::vector<std::string> batch;
    batch.reserve(kBatch);
    for (GSList* link = uidList; link; link = link->next) {
        batch.push_back(text(static_cast<const gchar*>(link->data)));
        if (batch.size() < kBatch && link->next) continue;
        auto visited = visitBatch(client, batch, visit);
        if (!visited || *visited == Visit::Stopped) return visited;
        batch.clear();
    }
    return Visit::Continue;
}

}  // namespace

Contact contactOf(EContact* contact) {
    Contact read;
    read.givenName = field(contact, E_CONTACT_GIVEN_NAME);
    read.familyName = field(contact, E_CONTACT_FAMILY_NAME);
    read.emailAddresses = strings(contact, E_CONTACT_EMAIL);
    read.phoneNumbers = strings(contact, E_CONTACT_TEL);
    read.organizationName = field(contact, E_CONTACT_ORG);
    read.jobTitle = field(contact, E_CONTACT_TITLE);
    return read;
}

std::string EdsContactStore::nameQueryExpression(std::string_view nameQuery) {
    if (nameQuery.empty()) return {};
    const std::string value(nameQuery);
    EBookQuery* parts[] = {
        e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_CONTAINS, value.c_str()),
        e_book_query_field_test(E_CONTACT_GIVEN_NAME, E_BOOK_QUERY_CONTAINS, value.c_str()),
        e_book_query_field_test(E_CONTACT_FAMILY_NAME, E_BOOK_QUERY_CONTAINS, value.c_str()),
        e_book_query_field_test(E_CONTACT_NICKNAME, E_BOOK_QUERY_CONTAINS, value.c_str()),
    };
    // The "or" takes the parts over (unref = TRUE).
    EBookQuery* any = e_book_query_or(4, parts, TRUE);
    CharsPtr sexp(e_book_query_to_string(any));
    e_book_query_unref(any);
    return text(sexp.get());
}

Result<bool> EdsContactStore::requestAccess() {
    auto registry = session_->registry();
    if (!registry) return registry.error();
    return true;
}

Status EdsContactStore::enumerateContacts(std::string_view nameQuery,
                                          const std::function<bool(Contact&&)>& visit) {
    auto registry = session_->registry();
    if (!registry) return registry.error();
    const std::string sexp = nameQueryExpression(nameQuery);
    for (const auto& source :
         session_->enabledSources(*registry, E_SOURCE_EXTENSION_ADDRESS_BOOK)) {
        auto client = session_->bookClient(source.get());
        if (!client)
            continue;  // an unreachable book (offline, no cache) is left out, as calendars are
        auto visited = enumerateBook(client->get(), sexp, visit);
        if (!visited) return visited.error();
        if (*visited == Visit::Stopped) break;
    }
    return {};
}

}  // namespace daridu::eds
