#pragma once
// The operations behind the action table, at most one per row, registered by the row's identity.
// Built by the action families on a platform; tests build their own with fakes. A row without an
// operation is an action whose family is not built yet.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/ActionTable.hpp"
#include "core/ActionTypes.hpp"

namespace daridu {

class ActionRegistry {
  public:
    // Registers the operation of one row. Registering a row twice (the later operation replaces
    // the earlier one) or an identity outside the table is a mistake of the family: it is kept
    // in mistakes(), which the registry's test expects to be empty.
    void add(ActionId id, ActionHandler operation);

    // The one shape in which families register: a member operation of the family object, which
    // the registry keeps alive for as long as the operation may run.
    template <class Family, class Operation>
    requires std::is_invocable_r_v<ActionResult, Operation, Family&, const ActionParams&>
    void add(ActionId id, Operation operation, std::shared_ptr<Family> family) {
        add(id, [operation, family = std::move(family)](const ActionParams& params) {
            return std::invoke(operation, *family, params);
        });
    }

    // Puts `operation` in place of the row's registered one: for a platform that lacks what
    // a family needs and answers with its own reason instead. A row without an operation is
    // left without one (a mistake).
    void replace(ActionId id, ActionHandler operation);

    // The row's operation; nullptr when it has none.
    const ActionHandler* find(ActionId id) const;
    bool contains(ActionId id) const { return find(id) != nullptr; }

    // The identities with an operation, in table order.
    std::vector<ActionId> registered() const;
    // One line per registration that named a row twice or no row at all.
    const std::vector<std::string>& mistakes() const { return mistakes_; }

  private:
    std::array<ActionHandler, kActionCount> operations_;
    std::vector<std::string> mistakes_;
};

}  // namespace daridu
