#pragma once
// Address books in Evolution Data Server, read directly from each book's database where the
// book allows it. Contacts come book by book (by display name), in each book's own order: the
// UIDs of every match first, then the contacts a batch at a time, so that an enumeration
// stopped early reads little more than it hands out. A name query matches contacts whose full,
// given, family or nick name contains it (any letter case).

#include <memory>

#include "platform/ContactStore.hpp"
#include "platform/linux/eds/EdsSession.hpp"

namespace daridu::eds {

class EdsContactStore final : public ContactStore {
  public:
    explicit EdsContactStore(std::shared_ptr<EdsSession> session) : session_(std::move(session)) {}

    // Granted when the source registry answers.
    Result<bool> requestAccess() override;
    Status enumerateContacts(std::string_view nameQuery,
                             const std::function<bool(Contact&&)>& visit) override;

    // The query expression for `nameQuery`; empty text for every contact.
    static std::string nameQueryExpression(std::string_view nameQuery);

  private:
    std::shared_ptr<EdsSession> session_;
};

// The six properties of an EDS contact.
Contact contactOf(EContact* contact);

}  // namespace daridu::eds
