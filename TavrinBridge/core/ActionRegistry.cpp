/*
 * Keeps at most one operation per action-table row in a fixed array indexed by actionIndex.
 * Registration errors are recorded as text lines rather than failing. add fills rows, replace
 * swaps only filled ones, and find and registered read them back.
 */
#include "core/ActionRegistry.hpp"

namespace daridu {

void ActionRegistry::add(ActionId id, ActionHandler operation) {
    const std::size_t at = actionIndex(id);
    // Rejected before indexing, so operations_ is never read past its end.
    if (at >= kActionCount) {
        mistakes_.push_back("not a row of the action table: identity " + std::to_string(at));
        return;
    }
    if (!operation) {
        mistakes_.push_back("no operation given for " + std::string(actionRow(id).action));
        return;
    }
    // A duplicate is recorded but still stored, so the later operation wins.
    if (operations_[at])
        mistakes_.push_back("registered twice: " + std::string(actionRow(id).action));
    operations_[at] = std::move(operation);
}

void ActionRegistry::replace(ActionId id, ActionHandler operation) {
    const std::size_t at = actionIndex(id);
    if (at >= kActionCount || !operations_[at] || !operation) {
        mistakes_.push_back("nothing to replace for identity " + std::to_string(at));
        return;
    }
    operations_[at] = std::move(operation);
}

const ActionHandler* ActionRegistry::find(ActionId id) const {
    const std::size_t at = actionIndex(id);
    if (at >= kActionCount || !operations_[at]) return nullptr;
    return &operations_[at];
}

std::vector<ActionId> ActionRegistry::registered() const {
    std::vector<ActionId> ids;
    for (const auto& row : actionTable())
        if (operations_[actionIndex(row.id)]) ids.push_back(row.id);
    return ids;
}

}  // namespace daridu
