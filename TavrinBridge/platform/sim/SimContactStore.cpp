/*
 * Serves access answers and contacts from fields the test sets, recording each enumeration's query
 * and handed-out count under a lock.
 */
#include "platform/sim/SimContactStore.hpp"

#include <algorithm>
#include <cctype>

namespace daridu::sim {
namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    // Only ASCII letters are folded, through std::tolower on unsigned char.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool matches(const Contact& contact, std::string_view query) {
    return containsIgnoringCase(contact.givenName, query) ||
           containsIgnoringCase(contact.familyName, query) ||
           containsIgnoringCase(contact.givenName + " " + contact.familyName, query);
}

}  // namespace

Result<bool> SimContactStore::requestAccess() {
    std::lock_guard lock(mutex_);
    ++accessRequests_;
    return access;
}

Status SimContactStore::enumerateContacts(std::string_view nameQuery,
                                          const std::function<bool(Contact&&)>& visit) {
    Enumeration record{std::string(nameQuery), 0};
    // Reads contacts without the lock, relying on scripted fields being set before the agent runs.
    for (const auto& contact : contacts) {
        // An empty query matches every contact.
        if (!nameQuery.empty() && !matches(contact, nameQuery)) continue;
        ++record.visited;
        // Counted before the visit, so the contact whose visit returns false is included in
        // visited.
        if (!visit(Contact(contact))) break;
    }
    std::lock_guard lock(mutex_);
    // Recorded whether the visitor stopped early or the scripted failure follows.
    enumerations_.push_back(record);
    if (enumerationFailure) return *enumerationFailure;
    return {};
}

std::vector<SimContactStore::Enumeration> SimContactStore::enumerations() const {
    std::lock_guard lock(mutex_);
    return enumerations_;
}

int SimContactStore::accessRequests() const {
    std::lock_guard lock(mutex_);
    return accessRequests_;
}

}  // namespace daridu::sim
