#include "actions/personal/ContactsBridge.hpp"

namespace daridu {
namespace {

constexpr std::string_view kDenied = "Contacts access denied";
constexpr std::size_t kMostContacts = 50;

// Given and family name joined by a space, without spaces or tabs at either end.
std::string displayName(const Contact& contact) {
    const std::string joined = contact.givenName + " " + contact.familyName;
    const auto first = joined.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = joined.find_last_not_of(" \t");
    return joined.substr(first, last - first + 1);
}

DynamicMap contactMap(Contact&& contact) {
    DynamicMap map;
    map.reserve(5);
    map.set("name", displayName(contact));
    map.set("email", contact.emailAddresses.empty() ? std::string()
                                                    : std::move(contact.emailAddresses.front()));
    map.set("phone",
            contact.phoneNumbers.empty() ? std::string() : std::move(contact.phoneNumbers.front()));
    map.set("company", std::move(contact.organizationName));
    map.set("title", std::move(contact.jobTitle));
    return map;
}

}  // namespace

ActionResult ContactsBridge::search(const ActionParams& params) const {
    const auto* given = params.string("query");
    const std::string query = given ? *given : std::string();
    // Only an error ends the search here; what the store then refuses shows in the enumeration.
    if (const auto access = store_->requestAccess(); !access)
        return errorResult(std::string(kDenied));

    DynamicArray list;
    list.reserve(kMostContacts);
    const auto enumerated = store_->enumerateContacts(query, [&](Contact&& contact) {
        if (list.size() == kMostContacts) return false;  // the 51st: stop without it
        list.emplace_back(contactMap(std::move(contact)));
        return true;
    });
    if (!enumerated) return errorResult(enumerated.error().description);
    return list;
}

void ContactsBridge::addActions(ActionRegistry& registry, std::shared_ptr<ContactsBridge> self) {
    registry.add(ActionId::ContactsSearch, &ContactsBridge::search, self);
}

}  // namespace daridu
