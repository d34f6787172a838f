#pragma once
// Synthetic mouse, keyboard and scroll events posted into the system's input stream, in the
// Quartz vocabulary: event type numbers, virtual key codes of the ANSI layout, modifier masks.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

// Where an event enters the input stream.
enum class EventTap {
    Hid,      // the lowest level, as if it came from the hardware
    Session,  // where the login session's events enter
};

// Mouse event types, by their Quartz numbers.
enum class MouseEventType : int {
    LeftDown = 1,
    LeftUp = 2,
    RightDown = 3,
    RightUp = 4,
    Moved = 5,
    LeftDragged = 6,
};

// Mouse button numbers.
inline constexpr int kLeftButton = 0;
inline constexpr int kRightButton = 1;

// A mouse event at a point in global screen coordinates (points, origin at the top left of the
// main display).
struct MouseEvent {
    MouseEventType type = MouseEventType::Moved;
    double x = 0;
    double y = 0;
    int button = kLeftButton;
    bool operator==(const MouseEvent&) const = default;
};

// Modifier flags, by their Quartz masks.
namespace modifier {
inline constexpr std::uint64_t kShift = 0x20000;
inline constexpr std::uint64_t kControl = 0x40000;
inline constexpr std::uint64_t kOption = 0x80000;
inline constexpr std::uint64_t kCommand = 0x100000;
}  // namespace modifier

// A key going down or up. With `text` the event types those UTF-16 units whatever the key.
struct KeyEvent {
    std::uint16_t virtualKey = 0;
    bool down = true;
    std::uint64_t flags = 0;  // none set: the event carries no modifier flags
    std::optional<std::u16string> text = std::nullopt;
    bool operator==(const KeyEvent&) const = default;
};

// A scroll-wheel event measured in pixels, with two wheels: the first vertical, the second
// horizontal, signed by the platform's convention for wheel deltas.
struct ScrollEvent {
    std::int32_t wheel1 = 0;
    std::int32_t wheel2 = 0;
    bool operator==(const ScrollEvent&) const = default;
};

using InputEvent = std::variant<MouseEvent, KeyEvent, ScrollEvent>;

class EventPoster : public PlatformService {
  public:
    // Creates the event and posts it at `tap`. Fails when the event cannot be created; whether
    // an application receives it is not known.
    virtual Status post(const InputEvent& event, EventTap tap) = 0;
};

// A system where the agent cannot post input: every event fails.
class NoEventPoster final : public EventPoster {
  public:
    bool isAvailable() const override { return false; }
    Status post(const InputEvent&, EventTap) override {
        return Error{"Synthetic input is not available on this system"};
    }
};

}  // namespace daridu
