#pragma once
// The user interface of any running application through the Accessibility service: the five
// "ax." actions (read an application's front window, list windows, bring one to the front,
// press an element, set a field's value). Elements are found by role and by a fragment of their
// title or description, never by screen position.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/ActionRegistry.hpp"
#include "platform/Accessibility.hpp"
#include "platform/Workspace.hpp"

namespace daridu {

class AccessibilityBridge {
  public:
    // A stop request (the agent is ending) ends a walk of the element tree early.
    AccessibilityBridge(std::shared_ptr<Accessibility> accessibility,
                        std::shared_ptr<Workspace> workspace, std::stop_token stop = {});

    ActionResult readUI(const ActionParams& params);
    ActionResult listWindows(const ActionParams& params);
    ActionResult focusWindow(const ActionParams& params);
    ActionResult clickUI(const ActionParams& params);
    ActionResult setUIValue(const ActionParams& params);

    static void addActions(ActionRegistry& registry, std::shared_ptr<AccessibilityBridge> self);

  private:
    // The first running application whose display name equals `app`, ignoring case.
    std::optional<RunningApplication> findApplication(const std::string& app);
    // The application's focused window when it can be read, else the application element.
    AXElementHandle startingElement(std::int64_t processId);
    // The attribute as a text; a missing attribute or one that is not a text reads as "".
    std::string text(const AXElement& element, AXAttribute attribute);

    // Appends the entries of `element` and its descendants, depth first in document order,
    // from `depth` until `maxDepth`, up to `maxElements` entries, until `stop` is requested.
    void readElementTree(AXElementHandle element, std::int64_t depth, std::int64_t maxDepth,
                         DynamicArray& elements, std::size_t maxElements, std::stop_token stop);
    // The first element in document order, from `element` down to `maxDepth`, whose role is
    // `role` and whose title or description contains the one given; null when none.
    AXElementHandle findElement(AXElementHandle element, const std::string& role,
                                const std::string* title, const std::string* description,
                                std::int64_t maxDepth, std::int64_t depth, std::stop_token stop);

    const std::shared_ptr<Accessibility> accessibility_;
    const std::shared_ptr<Workspace> workspace_;
    const std::stop_token stop_;
};

}  // namespace daridu
