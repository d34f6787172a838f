#pragma once
// The contacts action: people found by name (or the first ones when no name is given), at most
// 50, with their first e-mail address and phone number.

#include <memory>

#include "core/ActionRegistry.hpp"
#include "platform/ContactStore.hpp"

namespace daridu {

class ContactsBridge {
  public:
    explicit ContactsBridge(std::shared_ptr<ContactStore> store) : store_(std::move(store)) {}

    // "query" (default empty: every contact); an array of contact maps.
    ActionResult search(const ActionParams& params) const;

    static void addActions(ActionRegistry& registry, std::shared_ptr<ContactsBridge> self);

  private:
    std::shared_ptr<ContactStore> store_;
};

}  // namespace daridu
