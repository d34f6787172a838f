#pragma once
// The person's address books: contacts with the six properties the agent reads, enumerated in
// the store's order with an early stop.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

// The only properties ever read from a contact.
struct Contact {
    std::string givenName;
    std::string familyName;
    std::vector<std::string> emailAddresses;  // in the contact's order
    std::vector<std::string> phoneNumbers;    // as stored, in the contact's order
    std::string organizationName;
    std::string jobTitle;
};

class ContactStore : public PlatformService {
  public:
    // Asks for access to contacts (may wait for a prompt): true when granted, false when
    // refused, an error when the question could not be asked.
    virtual Result<bool> requestAccess() = 0;

    // Calls `visit` with each contact in the store's order (all of them, or those whose name
    // matches `nameQuery` by the store's rule when it is not empty) until `visit` returns false.
    // An error when the enumeration failed, with the store's description.
    virtual Status enumerateContacts(std::string_view nameQuery,
                                     const std::function<bool(Contact&&)>& visit) = 0;
};

// A system without contacts: every access request ends with an error that says so.
class UnavailableContactStore final : public ContactStore {
  public:
    explicit UnavailableContactStore(std::string reason) : reason_(std::move(reason)) {}

    bool isAvailable() const override { return false; }
    Result<bool> requestAccess() override { return Error{reason_}; }
    Status enumerateContacts(std::string_view, const std::function<bool(Contact&&)>&) override {
        return Error{reason_};
    }

  private:
    std::string reason_;
};

}  // namespace daridu
