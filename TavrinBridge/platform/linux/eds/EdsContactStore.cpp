#include "platform/linux/eds/EdsContactStore.hpp"

namespace daridu::eds {
namespace {

// Contacts fetched per cursor step: an early stop after 50 reads one batch.
constexpr int kBatch = 64;

struct StringListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_free); }
};
using StringList = std::unique_ptr<GList, StringListFree>;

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

enum class Visit { Continue, Stopped };

// Hands each contact of `contacts` (a GSList of EContact) to `visit` until it says stop.
Visit visitAll(GSList* contacts, const std::function<bool(Contact&&)>& visit) {
    for (GSList* link = contacts; link; link = link->next)
        if (!visit(contactOf(E_CONTACT(link->data)))) return Visit::Stopped;
    return Visit::Continue;
}

// The book's contacts through a cursor; nothing when the book offers no cursor (then the
// caller asks for all matches at once).
std::optional<Result<Visit>> enumerateWithCursor(EBookClient* client, const std::string& sexp,
                                                 const std::function<bool(Contact&&)>& visit) {
    static constexpr EContactField kSortFields[] = {E_CONTACT_FAMILY_NAME, E_CONTACT_GIVEN_NAME};
    static constexpr EBookCursorSortType kSortTypes[] = {E_BOOK_CURSOR_SORT_ASCENDING,
                                                         E_BOOK_CURSOR_SORT_ASCENDING};
    EBookClientCursor* made = nullptr;
    GError* error = nullptr;
    if (!e_book_client_get_cursor_sync(client, sexp.empty() ? nullptr : sexp.c_str(), kSortFields,
                                       kSortTypes, 2, &made, nullptr, &error)) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    ObjectRef<EBookClientCursor> cursor(made);
    EBookCursorOrigin origin = E_BOOK_CURSOR_ORIGIN_BEGIN;
    for (;;) {
        GSList* fetched = nullptr;
        const gint stepped = e_book_client_cursor_step_sync(
            cursor.get(),
            static_cast<EBookCursorStepFlags>(E_BOOK_CURSOR_STEP_MOVE | E_BOOK_CURSOR_STEP_FETCH),
            origin, kBatch, &fetched, nullptr, &error);
        ObjectSList owned(fetched);
        if (stepped < 0) {
            Error failure = describe(error);
            if (error) g_error_free(error);
            return Result<Visit>(failure);
        }
        if (visitAll(fetched, visit) == Visit::Stopped) return Result<Visit>(Visit::Stopped);
        if (stepped < kBatch) return Result<Visit>(Visit::Continue);
        origin = E_BOOK_CURSOR_ORIGIN_CURRENT;
    }
}

Result<Visit> enumerateBook(EBookClient* client, const std::string& sexp,
                            const std::function<bool(Contact&&)>& visit) {
    if (auto viaCursor = enumerateWithCursor(client, sexp, visit)) return std::move(*viaCursor);
    GSList* contacts = nullptr;
    GError* error = nullptr;
    // An empty expression means every contact to the cursor, but no contact to this query.
    const std::string query = sexp.empty() ? "(contains \"x-evolution-any-field\" \"\")" : sexp;
    if (!e_book_client_get_contacts_sync(client, query.c_str(), &contacts, nullptr, &error)) {
        Error failure = describe(error);
        if (error) g_error_free(error);
        return failure;
    }
    ObjectSList owned(contacts);
    return visitAll(contacts, visit);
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
        if (!client) return client.error();
        auto visited = enumerateBook(client->get(), sexp, visit);
        if (!visited) return visited.error();
        if (*visited == Visit::Stopped) break;
    }
    return {};
}

}  // namespace daridu::eds
