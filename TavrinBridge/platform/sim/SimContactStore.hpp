#pragma once
// A contact store the test scripts: the access answer, the contacts in order, an enumeration
// failure. It records the queries and how many contacts each enumeration handed out, so an
// early stop shows. Scripted fields are set before the agent runs.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ContactStore.hpp"

namespace daridu::sim {

class SimContactStore final : public ContactStore {
  public:
    Result<bool> requestAccess() override;
    // A contact matches a query when its given name, its family name or both joined by a space
    // contain the query, ignoring ASCII letter case.
    Status enumerateContacts(std::string_view nameQuery,
                             const std::function<bool(Contact&&)>& visit) override;

    Result<bool> access = true;
    std::vector<Contact> contacts;
    // Set: the enumeration hands out the contacts, then fails with it.
    std::optional<Error> enumerationFailure;

    struct Enumeration {
        std::string query;
        std::size_t visited = 0;  // contacts handed to the visitor
    };
    std::vector<Enumeration> enumerations() const;
    int accessRequests() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Enumeration> enumerations_;
    int accessRequests_ = 0;
};

}  // namespace daridu::sim
