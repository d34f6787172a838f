/*
 * Answers Accessibility queries from per-process tables that a test installs. setApplication turns
 * each table's levelled rows into window and child index lists. Elements carry only a process id
 * and a row number, so find looks them up again on every call. Attribute reads, actions and writes
 * all hold mutex_; actions and writes append to the call record, and attribute reads are counted.
 */
#include "platform/sim/SimAccessibility.hpp"

#include <algorithm>

namespace daridu::sim {
namespace {

// An element of a simulated tree: the process and, for any but the application element, the
// row. It stays valid while the test keeps that application's table.
class SimElement final : public AXElement {
  public:
    // Holds no pointer into the tree, so a handle outlives a replaced table, and its row is
    // bounds-checked again each time it is used.
    SimElement(std::int64_t processId, std::optional<std::size_t> row)
        : processId(processId), row(row) {}
    const std::int64_t processId;
    const std::optional<std::size_t> row;
};

// How calls name an element: its title, else its description, else its role.
std::string label(const AXRow& row) {
    // An empty title falls through just like an absent one: title "" with description "Close"
    // gives "Close".
    if (row.title && !row.title->empty()) return *row.title;
    if (row.description && !row.description->empty()) return *row.description;
    return row.role;
}

Error missing(AXAttribute attribute) {
    return Error{"The element has no " + std::string(attributeName(attribute)) + " attribute"};
}

}  // namespace

Status SimAccessibility::openSettingsPage() {
    std::lock_guard lock(mutex_);
    ++settingsPagesOpened_;
    return {};
}

// Does not check that the process has a table; such an element fails only when used, because find
// returns an empty place.
AXElementHandle SimAccessibility::applicationElement(std::int64_t processId) {
    return std::make_unique<SimElement>(processId, std::nullopt);
}

// Callers must hold mutex_, since this reads trees_ and the returned Tree pointer is only used
// under that lock. The cast returns an empty place for elements made by another Accessibility.
SimAccessibility::Place SimAccessibility::find(const AXElement& element) {
    const auto* sim = dynamic_cast<const SimElement*>(&element);
    if (!sim) return {};
    const auto it = trees_.find(sim->processId);
    if (it == trees_.end()) return {};
    if (sim->row && *sim->row >= it->second.application.rows.size()) return {};
    return {&it->second, sim->row};
}

// Makes new handles on every read, so reading the same children twice gives distinct handle
// objects for the same rows.
std::vector<AXElementHandle> SimAccessibility::handles(std::int64_t processId,
                                                       const std::vector<std::size_t>& rows) const {
    std::vector<AXElementHandle> out;
    out.reserve(rows.size());
    for (const auto row : rows) out.push_back(std::make_unique<SimElement>(processId, row));
    return out;
}

Result<AXValue> SimAccessibility::attribute(const AXElement& element, AXAttribute attribute) {
    std::lock_guard lock(mutex_);
    // Counted before the lookup, so reads that fail still add to attributeReads.
    ++attributeReads_;
    const auto place = find(element);
    if (!place.tree) return Error{"The element is not there"};
    // find has already shown the element is a SimElement, so this reference cast does not throw.
    const auto processId = dynamic_cast<const SimElement&>(element).processId;
    const Tree& tree = *place.tree;

    if (!place.row) {
        const auto& app = tree.application;
        switch (attribute) {
            case AXAttribute::Role:
                return AXValue(std::string("AXApplication"));
            case AXAttribute::Windows:
                // Only AXWindows honours windowsReadable; AXChildren below returns the same window
                // list even when it is false.
                if (!app.windowsReadable) return missing(attribute);
                return AXValue(handles(processId, tree.windows));
            case AXAttribute::Children:
                return AXValue(handles(processId, tree.windows));
            case AXAttribute::FocusedWindow:
                // focusedWindow indexes the level-0 rows, not all rows: with windows {0, 3},
                // focusedWindow 1 names row 3, and 2 reads as missing.
                if (!app.focusedWindow || *app.focusedWindow >= tree.windows.size())
                    return missing(attribute);
                return AXValue(AXElementHandle(
                    std::make_unique<SimElement>(processId, tree.windows[*app.focusedWindow])));
            default:
                return missing(attribute);
        }
    }

    const AXRow& row = tree.application.rows[*place.row];
    // An absent text is a missing attribute, but a present empty string is returned as a value.
    const auto text = [&](const std::optional<std::string>& value) -> Result<AXValue> {
        if (!value) return missing(attribute);
        return AXValue(*value);
    };
    switch (attribute) {
        case AXAttribute::Role:
            if (row.role.empty()) return missing(attribute);
            return AXValue(row.role);
        case AXAttribute::Title:
            return text(row.title);
        case AXAttribute::Description:
            return text(row.description);
        case AXAttribute::Value:
            // A numeric row answers with AXOtherValue whatever its value text holds.
            if (row.numericValue) return AXValue(AXOtherValue{});
            return text(row.value);
        case AXAttribute::Children:
            // Includes children added by addChild, so cycles and shared elements show up here.
            return AXValue(handles(processId, tree.children[*place.row]));
        case AXAttribute::Position:
            if (!row.position) return missing(attribute);
            return AXValue(*row.position);
        case AXAttribute::Size:
            if (!row.size) return missing(attribute);
            return AXValue(*row.size);
        default:
            return missing(attribute);
    }
}

Status SimAccessibility::perform(const AXElement& element, AXAction action) {
    std::lock_guard lock(mutex_);
    const auto place = find(element);
    if (!place.tree) return Error{"The element is not there"};
    std::string name = "AXApplication";
    if (place.row) {
        const AXRow& row = place.tree->application.rows[*place.row];
        // A refused action returns before the record, so calls() never lists it.
        if (row.refuseActions) return Error{"The action failed"};
        name = label(row);
    }
    calls_.push_back({std::string(actionName(action)), std::move(name), {}});
    return {};
}

Status SimAccessibility::setValue(const AXElement& element, std::string_view text) {
    std::lock_guard lock(mutex_);
    const auto place = find(element);
    // The application element has no row and cannot take a value.
    if (!place.tree || !place.row) return Error{"The value cannot be written"};
    AXRow& row = place.tree->application.rows[*place.row];
    if (row.refuseWrite) return Error{"The value cannot be written"};
    row.value = std::string(text);
    // After a write the row reads back as text, even if it was numeric before.
    row.numericValue = false;
    calls_.push_back({"AXValue", label(row), std::string(text)});
    return {};
}

void SimAccessibility::setApplication(std::int64_t processId, SimAXApplication application) {
    Tree tree;
    tree.children.resize(application.rows.size());
    // The latest row seen at each level is the parent of the next row one level deeper.
    std::vector<std::size_t> latest;
    // Runs before the lock is taken because it touches only the local tree; the lock guards just
    // the swap into trees_.
    for (std::size_t i = 0; i < application.rows.size(); ++i) {
        // Negative levels count as 0, so such rows become windows.
        const auto level = static_cast<std::size_t>(std::max(application.rows[i].level, 0));
        // Levels 0,1,2,1,0 give: row 0 a window; 1 under 0; 2 under 1; 3 under 0; 4 a window. A
        // jump deeper than one level, such as 0 then 3, attaches the row to the latest row.
        latest.resize(std::min(level, latest.size()));
        if (latest.empty())
            tree.windows.push_back(i);
        else
            tree.children[latest.back()].push_back(i);
        latest.push_back(i);
    }
    // Moved only after the loop, which still reads application.rows.
    tree.application = std::move(application);
    std::lock_guard lock(mutex_);
    trees_[processId] = std::move(tree);
}

void SimAccessibility::addChild(std::int64_t processId, std::size_t parentRow,
                                std::size_t childRow) {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an unknown process or parent row. childRow is not checked
    // here; a child past the rows gives an element whose reads fail as "not there".
    auto& tree = trees_.at(processId);
    tree.children.at(parentRow).push_back(childRow);
}

std::vector<SimAccessibility::Call> SimAccessibility::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int SimAccessibility::settingsPagesOpened() const {
    std::lock_guard lock(mutex_);
    return settingsPagesOpened_;
}

std::size_t SimAccessibility::attributeReads() const {
    std::lock_guard lock(mutex_);
    return attributeReads_;
}

}  // namespace daridu::sim
