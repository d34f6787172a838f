#include "actions/automation/AccessibilityBridge.hpp"

#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "actions/RequestTime.hpp"
#include "base/Text.hpp"

namespace daridu {
namespace {

constexpr std::string_view kNotTrusted = "Accessibility permission not granted";
constexpr std::string_view kOpenedSettings =
    "Accessibility permission needed. The settings page has been opened for you. Toggle Tavrin "
    "Daridu on, then try again.";
constexpr std::string_view kAppRequired = "app name required";

// Roles recorded by a reading even when they carry no text.
constexpr std::array<std::string_view, 9> kInteractiveRoles = {
    "AXButton",   "AXTextField", "AXTextArea",   "AXCheckBox", "AXPopUpButton",
    "AXMenuItem", "AXLink",      "AXStaticText", "AXImage"};

constexpr std::size_t kMaxElements = 200;
constexpr std::int64_t kDefaultDepth = 3;
constexpr std::int64_t kSearchDepth = 8;
// Characters of an element's value a reading keeps.
constexpr std::size_t kValueCharacters = 200;
// Elements one walk of the tree visits at most, recorded or not. The depth and entry limits
// bound a walk of a sound tree; this one also bounds a tree that holds itself (an application's
// faulty Accessibility support) or is vast and mostly unnamed, when the depth is large.
constexpr std::size_t kMostVisited = 10'000;

bool isInteractive(std::string_view role) {
    for (const auto r : kInteractiveRoles)
        if (r == role) return true;
    return false;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A coordinate or length in points cut toward zero; 0 when it is not a number, and the nearest
// end of the 64-bit range beyond it.
std::int64_t points(double value) {
    constexpr double kTwoPow63 = 9223372036854775808.0;
    if (std::isnan(value)) return 0;
    const double cut = std::trunc(value);
    if (cut >= kTwoPow63) return INT64_MAX;
    if (cut < -kTwoPow63) return INT64_MIN;
    return static_cast<std::int64_t>(cut);
}

std::vector<AXElementHandle> elementsOf(Result<AXValue>& read) {
    if (!read) return {};
    if (auto* list = std::get_if<std::vector<AXElementHandle>>(&read.value()))
        return std::move(*list);
    return {};
}

bool isElementList(const Result<AXValue>& read) {
    return read && std::holds_alternative<std::vector<AXElementHandle>>(read.value());
}

struct Pending {
    AXElementHandle element;
    std::int64_t depth = 0;
};

// Puts `children` on the stack so that the first child comes off first.
void pushChildren(std::vector<Pending>& stack, std::vector<AXElementHandle> children,
                  std::int64_t depth) {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it) stack.push_back({std::move(*it), depth});
}

}  // namespace

AccessibilityBridge::AccessibilityBridge(std::shared_ptr<Accessibility> accessibility,
                                         std::shared_ptr<Workspace> workspace, std::stop_token stop)
    : accessibility_(std::move(accessibility)),
      workspace_(std::move(workspace)),
      stop_(std::move(stop)) {}

std::optional<RunningApplication> AccessibilityBridge::findApplication(const std::string& app) {
    const std::string wanted = lowercased(app);
    for (auto& running : workspace_->runningApplications())
        if (running.name && lowercased(*running.name) == wanted) return std::move(running);
    return std::nullopt;
}

AXElementHandle AccessibilityBridge::startingElement(std::int64_t processId) {
    auto application = accessibility_->applicationElement(processId);
    if (!application) return nullptr;
    auto focused = accessibility_->attribute(*application, AXAttribute::FocusedWindow);
    if (focused) {
        if (auto* window = std::get_if<AXElementHandle>(&focused.value()); window && *window)
            return std::move(*window);
    }
    return application;
}

std::string AccessibilityBridge::text(const AXElement& element, AXAttribute attribute) {
    auto read = accessibility_->attribute(element, attribute);
    if (!read) return {};
    if (auto* s = std::get_if<std::string>(&read.value())) return std::move(*s);
    return {};
}

void AccessibilityBridge::readElementTree(AXElementHandle element, std::int64_t depth,
                                          std::int64_t maxDepth, DynamicArray& elements,
                                          std::size_t maxElements, std::stop_token stop) {
    std::vector<Pending> stack;
    stack.push_back({std::move(element), depth});
    std::size_t visited = 0;
    while (!stack.empty() && elements.size() < maxElements && visited < kMostVisited &&
           !stop.stop_requested()) {
        Pending current = std::move(stack.back());
        stack.pop_back();
        if (!current.element || current.depth >= maxDepth) continue;
        ++visited;
        const AXElement& el = *current.element;
        const std::string role = text(el, AXAttribute::Role);
        const std::string title = text(el, AXAttribute::Title);
        std::string value = text(el, AXAttribute::Value);
        const std::string description = text(el, AXAttribute::Description);
        const bool textless = title.empty() && value.empty() && description.empty();
        if (!role.empty() && (!textless || isInteractive(role))) {
            DynamicMap entry{{"role", role}, {"depth", current.depth}};
            if (!title.empty()) entry.set("title", title);
            if (!value.empty())
                entry.set("value",
                          capText(std::move(value), kValueCharacters, kValueCharacters, ""));
            if (!description.empty()) entry.set("description", description);
            elements.emplace_back(std::move(entry));
        }
        // Children one level deeper would be at the limit and record nothing.
        if (current.depth + 1 >= maxDepth) continue;
        auto children = accessibility_->attribute(el, AXAttribute::Children);
        pushChildren(stack, elementsOf(children), current.depth + 1);
    }
}

AXElementHandle AccessibilityBridge::findElement(AXElementHandle element, const std::string& role,
                                                 const std::string* title,
                                                 const std::string* description,
                                                 std::int64_t maxDepth, std::int64_t depth,
                                                 std::stop_token stop) {
    const std::string wantedTitle = title ? lowercased(*title) : std::string();
    const std::string wantedDescription = description ? lowercased(*description) : std::string();
    std::vector<Pending> stack;
    stack.push_back({std::move(element), depth});
    std::size_t visited = 0;
    while (!stack.empty() && visited < kMostVisited && !stop.stop_requested()) {
        Pending current = std::move(stack.back());
        stack.pop_back();
        if (!current.element || current.depth >= maxDepth) continue;
        ++visited;
        const AXElement& el = *current.element;
        if (text(el, AXAttribute::Role) == role) {
            if (title && contains(lowercased(text(el, AXAttribute::Title)), wantedTitle))
                return std::move(current.element);
            if (description &&
                contains(lowercased(text(el, AXAttribute::Description)), wantedDescription))
                return std::move(current.element);
            if (!title && !description) return std::move(current.element);
        }
        if (current.depth + 1 >= maxDepth) continue;
        auto children = accessibility_->attribute(el, AXAttribute::Children);
        pushChildren(stack, elementsOf(children), current.depth + 1);
    }
    return nullptr;
}

ActionResult AccessibilityBridge::readUI(const ActionParams& params) {
    if (!accessibility_->isTrusted()) return errorResult(std::string(kNotTrusted));
    const auto* app = params.string("app");
    if (!app) return errorResult(std::string(kAppRequired));
    const std::int64_t depth = params.integer("depth").value_or(kDefaultDepth);
    const auto running = findApplication(*app);
    if (!running) return errorResult("App not running: " + *app);

    DynamicArray elements;
    readElementTree(startingElement(running->processId), 0, depth, elements, kMaxElements,
                    requestStop(params, stop_));
    const auto count = static_cast<std::int64_t>(elements.size());
    return DynamicMap{{"elements", std::move(elements)}, {"count", count}, {"app", *app}};
}

ActionResult AccessibilityBridge::listWindows(const ActionParams& params) {
    if (!accessibility_->isTrusted()) {
        // Only a page that did open is announced as opened.
        if (!accessibility_->openSettingsPage()) return errorResult(std::string(kNotTrusted));
        return errorResult(std::string(kOpenedSettings));
    }
    const auto* filter = params.string("app");
    const std::string wanted = filter ? lowercased(*filter) : std::string();

    DynamicArray windows;
    for (const auto& running : workspace_->runningApplications()) {
        if (!running.regular) continue;
        if (filter && (!running.name || !contains(lowercased(*running.name), wanted))) continue;
        auto application = accessibility_->applicationElement(running.processId);
        if (!application) continue;
        auto read = accessibility_->attribute(*application, AXAttribute::Windows);
        if (!isElementList(read)) continue;
        std::int64_t index = 0;
        for (auto& window : elementsOf(read)) {
            if (!window) continue;
            std::string title = "Untitled";
            if (auto t = accessibility_->attribute(*window, AXAttribute::Title); t) {
                if (auto* s = std::get_if<std::string>(&t.value())) title = std::move(*s);
            }
            AXPoint position;
            if (auto p = accessibility_->attribute(*window, AXAttribute::Position); p) {
                if (auto* point = std::get_if<AXPoint>(&p.value())) position = *point;
            }
            AXSize size;
            if (auto s = accessibility_->attribute(*window, AXAttribute::Size); s) {
                if (auto* found = std::get_if<AXSize>(&s.value())) size = *found;
            }
            windows.emplace_back(DynamicMap{{"app", running.name.value_or("Unknown")},
                                            {"title", std::move(title)},
                                            {"index", index++},
                                            {"pid", running.processId},
                                            {"x", points(position.x)},
                                            {"y", points(position.y)},
                                            {"width", points(size.width)},
                                            {"height", points(size.height)}});
        }
    }
    const auto count = static_cast<std::int64_t>(windows.size());
    return DynamicMap{{"windows", std::move(windows)}, {"count", count}};
}

ActionResult AccessibilityBridge::focusWindow(const ActionParams& params) {
    if (!accessibility_->isTrusted()) return errorResult(std::string(kNotTrusted));
    const auto* app = params.string("app");
    if (!app) return errorResult(std::string(kAppRequired));
    const std::int64_t index = params.integer("index").value_or(0);
    const auto running = findApplication(*app);
    if (!running) return errorResult("App not running: " + *app);

    workspace_->activate(running->processId, Activation::Plain);
    if (auto application = accessibility_->applicationElement(running->processId)) {
        auto read = accessibility_->attribute(*application, AXAttribute::Windows);
        auto windows = elementsOf(read);
        if (index >= 0 && static_cast<std::uint64_t>(index) < windows.size() && windows[index])
            static_cast<void>(accessibility_->perform(*windows[index], AXAction::Raise));
    }
    return DynamicMap{{"status", "focused"}, {"app", *app}};
}

ActionResult AccessibilityBridge::clickUI(const ActionParams& params) {
    if (!accessibility_->isTrusted()) return errorResult(std::string(kNotTrusted));
    const auto* app = params.string("app");
    if (!app) return errorResult(std::string(kAppRequired));
    const auto* givenRole = params.string("role");
    const std::string role = givenRole ? *givenRole : "AXButton";
    const auto* title = params.string("title");
    const auto* description = params.string("description");
    const auto running = findApplication(*app);
    if (!running) return errorResult("App not running: " + *app);

    auto element = findElement(startingElement(running->processId), role, title, description,
                               kSearchDepth, 0, requestStop(params, stop_));
    if (!element)
        return errorResult("Element not found with role=" + role +
                           ", title=" + (title ? *title : "nil") +
                           ", description=" + (description ? *description : "nil"));
    if (!accessibility_->perform(*element, AXAction::Press))
        return errorResult("Could not press element");
    return DynamicMap{{"status", "clicked"}};
}

ActionResult AccessibilityBridge::setUIValue(const ActionParams& params) {
    if (!accessibility_->isTrusted()) return errorResult(std::string(kNotTrusted));
    const auto* app = params.string("app");
    const auto* value = params.string("value");
    if (!app || !value) return errorResult("app and value required");
    const auto* givenRole = params.string("role");
    const std::string role = givenRole ? *givenRole : "AXTextField";
    const auto* title = params.string("title");
    const auto running = findApplication(*app);
    if (!running) return errorResult("App not running: " + *app);

    auto element = findElement(startingElement(running->processId), role, title, nullptr,
                               kSearchDepth, 0, requestStop(params, stop_));
    if (!element) return errorResult("Element not found");
    if (!accessibility_->setValue(*element, *value)) return errorResult("Could not set value");
    return DynamicMap{{"status", "value_set"}};
}

void AccessibilityBridge::addActions(ActionRegistry& registry,
                                     std::shared_ptr<AccessibilityBridge> self) {
    registry.add(ActionId::AxReadUi, &AccessibilityBridge::readUI, self);
    registry.add(ActionId::AxListWindows, &AccessibilityBridge::listWindows, self);
    registry.add(ActionId::AxFocusWindow, &AccessibilityBridge::focusWindow, self);
    registry.add(ActionId::AxClick, &AccessibilityBridge::clickUI, self);
    registry.add(ActionId::AxSetValue, &AccessibilityBridge::setUIValue, self);
}

}  // namespace daridu
