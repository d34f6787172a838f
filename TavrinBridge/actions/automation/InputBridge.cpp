#include "actions/automation/InputBridge.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "actions/KeyTyping.hpp"
#include "actions/RequestTime.hpp"
#include "base/Text.hpp"

namespace daridu {
namespace {

struct KeyName {
    std::string_view name;
    std::uint16_t code;
};

// Key names to the virtual key codes of the ANSI layout's key positions.
constexpr KeyName kKeyTable[] = {
    {"return", 36},    {"enter", 36},     {"tab", 48},  {"space", 49}, {"delete", 51},
    {"backspace", 51}, {"escape", 53},    {"esc", 53},  {"home", 115}, {"end", 119},
    {"pageup", 116},   {"pagedown", 121}, {"up", 126},  {"down", 125}, {"left", 123},
    {"right", 124},    {"f1", 122},       {"f2", 120},  {"f3", 99},    {"f4", 118},
    {"f5", 96},        {"f6", 97},        {"f7", 98},   {"f8", 100},   {"f9", 101},
    {"f10", 109},      {"f11", 103},      {"f12", 111}, {"0", 29},     {"1", 18},
    {"2", 19},         {"3", 20},         {"4", 21},    {"5", 23},     {"6", 22},
    {"7", 26},         {"8", 28},         {"9", 25},    {"a", 0},      {"b", 11},
    {"c", 8},          {"d", 2},          {"e", 14},    {"f", 3},      {"g", 5},
    {"h", 4},          {"i", 34},         {"j", 38},    {"k", 40},     {"l", 37},
    {"m", 46},         {"n", 45},         {"o", 31},    {"p", 35},     {"q", 12},
    {"r", 15},         {"s", 1},          {"t", 17},    {"u", 32},     {"v", 9},
    {"w", 13},         {"x", 7},          {"y", 16},    {"z", 6},
};

struct ModifierName {
    std::string_view name;
    std::uint64_t flag;
};

constexpr std::array<ModifierName, 7> kModifiers = {{{"cmd", modifier::kCommand},
                                                     {"command", modifier::kCommand},
                                                     {"shift", modifier::kShift},
                                                     {"alt", modifier::kOption},
                                                     {"option", modifier::kOption},
                                                     {"ctrl", modifier::kControl},
                                                     {"control", modifier::kControl}}};

constexpr std::string_view kCoordinatesRequired = "x and y coordinates required";
constexpr std::string_view kCoordinatesOutOfRange =
    "x and y coordinates out of range (they must fit a 64-bit integer)";
constexpr std::string_view kDragRequired = "from_x, from_y, to_x, to_y required";
constexpr std::string_view kDragOutOfRange =
    "from_x, from_y, to_x, to_y out of range (they must fit a 64-bit integer)";
constexpr std::string_view kKeyRequired =
    "key required (e.g. 'return', 'tab', 'escape', 'space', 'delete', 'up', 'down', 'left', "
    "'right')";
constexpr std::string_view kSupportedKeys =
    ". Supported: return, tab, escape, space, delete, up, down, left, right, f1-f12, a-z, 0-9";
constexpr std::string_view kComboRequired = "combo required (e.g. 'cmd+c', 'cmd+shift+a')";
constexpr std::string_view kScrollOutOfRange =
    "dx and dy out of range (they must lie within -2147483648 to 2147483647)";

// A coordinate cut toward zero, for the reply; none when that integer does not exist (not a
// finite number, or beyond the 64-bit range).
std::optional<std::int64_t> truncated(double value) {
    constexpr double kTwoPow63 = 9223372036854775808.0;
    if (!std::isfinite(value)) return std::nullopt;
    const double cut = std::trunc(value);
    if (cut < -kTwoPow63 || cut >= kTwoPow63) return std::nullopt;
    return static_cast<std::int64_t>(cut);
}

bool fits32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// "modifiers" when it is an array of texts; any other value counts as missing.
const DynamicArray* modifierNames(const ActionParams& params) {
    const auto* names = params.array("modifiers");
    if (!names) return nullptr;
    for (const auto& name : *names)
        if (!name.asString()) return nullptr;
    return names;
}

}  // namespace

InputBridge::InputBridge(std::shared_ptr<EventPoster> events, std::shared_ptr<Clock> clock,
                         Timings timings, std::stop_token stop)
    : events_(std::move(events)),
      clock_(std::move(clock)),
      timings_(timings),
      stop_(std::move(stop)) {}

std::optional<std::uint16_t> InputBridge::keyCodeFor(std::string_view name) {
    const std::string lower = lowercased(name);
    for (const auto& key : kKeyTable)
        if (key.name == lower) return key.code;
    return std::nullopt;
}

void InputBridge::post(const InputEvent& event, EventTap tap) {
    static_cast<void>(events_->post(event, tap));
}

ActionResult InputBridge::mouseMove(const ActionParams& params) {
    const auto x = params.number("x");
    const auto y = params.number("y");
    if (!x || !y) return errorResult(std::string(kCoordinatesRequired));
    const auto replyX = truncated(*x);
    const auto replyY = truncated(*y);
    if (!replyX || !replyY) return errorResult(std::string(kCoordinatesOutOfRange));
    post(MouseEvent{MouseEventType::Moved, *x, *y, kLeftButton}, EventTap::Hid);
    return DynamicMap{{"status", "moved"}, {"x", *replyX}, {"y", *replyY}};
}

ActionResult InputBridge::mouseClick(const ActionParams& params) {
    const auto x = params.number("x");
    const auto y = params.number("y");
    if (!x || !y) return errorResult(std::string(kCoordinatesRequired));
    const auto replyX = truncated(*x);
    const auto replyY = truncated(*y);
    if (!replyX || !replyY) return errorResult(std::string(kCoordinatesOutOfRange));
    const auto* button = params.string("button");
    const bool right = button && *button == "right";
    const auto down = right ? MouseEventType::RightDown : MouseEventType::LeftDown;
    const auto up = right ? MouseEventType::RightUp : MouseEventType::LeftUp;
    const int number = right ? kRightButton : kLeftButton;
    const std::int64_t clicks = params.integer("clicks").value_or(1);

    RequestTime time(*clock_, timings_.requestTimeout, requestStop(params, stop_));
    for (std::int64_t done = 0; done < clicks; ++done) {
        if (time.isUp())
            return errorResult("Clicking stopped after " + std::to_string(done) + " of " +
                               std::to_string(clicks) + " clicks: the request's time is up");
        post(MouseEvent{down, *x, *y, number}, EventTap::Hid);
        time.wait(timings_.inputClickPause);
        post(MouseEvent{up, *x, *y, number}, EventTap::Hid);
        time.wait(timings_.inputClickPause);
    }
    return DynamicMap{{"status", "clicked"}, {"x", *replyX}, {"y", *replyY}, {"clicks", clicks}};
}

ActionResult InputBridge::mouseDrag(const ActionParams& params) {
    const std::stop_token stop = requestStop(params, stop_);
    const auto fromX = params.number("from_x");
    const auto fromY = params.number("from_y");
    const auto toX = params.number("to_x");
    const auto toY = params.number("to_y");
    if (!fromX || !fromY || !toX || !toY) return errorResult(std::string(kDragRequired));
    const std::array<std::optional<std::int64_t>, 4> reply = {truncated(*fromX), truncated(*fromY),
                                                              truncated(*toX), truncated(*toY)};
    for (const auto& value : reply)
        if (!value) return errorResult(std::string(kDragOutOfRange));

    // Always completed once begun, so that the button is never left down.
    post(MouseEvent{MouseEventType::LeftDown, *fromX, *fromY, kLeftButton}, EventTap::Hid);
    clock_->sleepFor(timings_.inputDragHold, stop);
    for (int i = 1; i <= 10; ++i) {
        const double x = *fromX + (*toX - *fromX) * i / 10;
        const double y = *fromY + (*toY - *fromY) * i / 10;
        post(MouseEvent{MouseEventType::LeftDragged, x, y, kLeftButton}, EventTap::Hid);
        clock_->sleepFor(timings_.inputDragStep, stop);
    }
    post(MouseEvent{MouseEventType::LeftUp, *toX, *toY, kLeftButton}, EventTap::Hid);
    return DynamicMap{{"status", "dragged"},
                      {"from", DynamicArray{*reply[0], *reply[1]}},
                      {"to", DynamicArray{*reply[2], *reply[3]}}};
}

ActionResult InputBridge::keyType(const ActionParams& params) {
    const auto* text = params.string("text");
    if (!text) return errorResult("text required");
    const std::size_t length = characterCount(*text);

    RequestTime time(*clock_, timings_.requestTimeout, requestStop(params, stop_));
    const auto outcome = typeCharacters(*events_, time, *text, timings_.inputTypePause);
    if (!outcome.finished) return errorResult(typingStoppedMessage(outcome.typed, length));
    return DynamicMap{{"status", "typed"}, {"length", static_cast<std::int64_t>(length)}};
}

ActionResult InputBridge::keyPress(const ActionParams& params) {
    const std::stop_token stop = requestStop(params, stop_);
    const auto* key = params.string("key");
    if (!key) return errorResult(std::string(kKeyRequired));
    const auto code = keyCodeFor(*key);
    if (!code) return errorResult("Unknown key: " + *key + std::string(kSupportedKeys));

    const DynamicArray* names = modifierNames(params);
    std::uint64_t flags = 0;
    if (names) {
        for (const auto& name : *names) {
            const std::string lower = lowercased(*name.asString());
            for (const auto& m : kModifiers)
                if (m.name == lower) flags |= m.flag;
        }
    }
    post(KeyEvent{*code, true, flags, std::nullopt}, EventTap::Hid);
    clock_->sleepFor(timings_.inputKeyHold, stop);
    post(KeyEvent{*code, false, flags, std::nullopt}, EventTap::Hid);
    return DynamicMap{
        {"status", "pressed"}, {"key", *key}, {"modifiers", names ? *names : DynamicArray{}}};
}

ActionResult InputBridge::keyCombo(const ActionParams& params) {
    const auto* combo = params.string("combo");
    if (!combo) return errorResult(std::string(kComboRequired));
    const std::string lower = lowercased(*combo);
    DynamicArray parts;
    std::size_t start = 0;
    while (start <= lower.size()) {
        const auto plus = std::min(lower.find('+', start), lower.size());
        if (plus > start) parts.emplace_back(lower.substr(start, plus - start));
        start = plus + 1;
    }
    if (parts.empty()) return errorResult("Invalid combo format");
    DynamicValue key = std::move(parts.back());
    parts.pop_back();
    return keyPress(ActionParams{{"key", std::move(key)}, {"modifiers", std::move(parts)}});
}

ActionResult InputBridge::scroll(const ActionParams& params) {
    const std::int64_t dx = params.integer("dx").value_or(0);
    const std::int64_t dy = params.integer("dy").value_or(params.integer("amount").value_or(-3));
    if (!fits32(dx) || !fits32(dy)) return errorResult(std::string(kScrollOutOfRange));
    post(ScrollEvent{static_cast<std::int32_t>(dy), static_cast<std::int32_t>(dx)},
         EventTap::Session);
    return DynamicMap{{"status", "scrolled"}, {"dx", dx}, {"dy", dy}};
}

void InputBridge::addActions(ActionRegistry& registry, std::shared_ptr<InputBridge> self) {
    registry.add(ActionId::InputMouseMove, &InputBridge::mouseMove, self);
    registry.add(ActionId::InputMouseClick, &InputBridge::mouseClick, self);
    registry.add(ActionId::InputMouseDrag, &InputBridge::mouseDrag, self);
    registry.add(ActionId::InputKeyType, &InputBridge::keyType, self);
    registry.add(ActionId::InputKeyPress, &InputBridge::keyPress, self);
    registry.add(ActionId::InputKeyCombo, &InputBridge::keyCombo, self);
    registry.add(ActionId::InputScroll, &InputBridge::scroll, self);
}

}  // namespace daridu
