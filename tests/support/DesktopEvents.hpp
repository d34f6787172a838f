#pragma once
// Short names for the input events tests expect, readable failure output for them, and the
// pacing of a recorded sequence.

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/EventPoster.hpp"
#include "platform/sim/SimEventRecorder.hpp"

namespace daridu {

inline void PrintTo(const MouseEvent& e, std::ostream* os) {
    *os << "mouse(type " << static_cast<int>(e.type) << ", " << e.x << ", " << e.y << ", button "
        << e.button << ")";
}

inline void PrintTo(const KeyEvent& e, std::ostream* os) {
    *os << "key(" << e.virtualKey << (e.down ? " down" : " up") << ", flags 0x" << std::hex
        << e.flags << std::dec;
    if (e.text) {
        *os << ", text";
        for (const char16_t unit : *e.text)
            *os << " U+" << std::hex << static_cast<unsigned>(unit) << std::dec;
    }
    *os << ")";
}

inline void PrintTo(const ScrollEvent& e, std::ostream* os) {
    *os << "scroll(wheel1 " << e.wheel1 << ", wheel2 " << e.wheel2 << ")";
}

namespace test {

inline MouseEvent mouse(MouseEventType type, double x, double y, int button = kLeftButton) {
    return MouseEvent{type, x, y, button};
}
inline KeyEvent keyDown(std::uint16_t code, std::uint64_t flags = 0) {
    return KeyEvent{code, true, flags, std::nullopt};
}
inline KeyEvent keyUp(std::uint16_t code, std::uint64_t flags = 0) {
    return KeyEvent{code, false, flags, std::nullopt};
}
// The key-down that types `text` (UTF-16 units) through key 0, and the key-up after it.
inline KeyEvent typedDown(std::u16string text) {
    return KeyEvent{0, true, 0, std::move(text)};
}
inline KeyEvent typedUp() {
    return keyUp(0);
}

// The times of the posted events in milliseconds after the first one.
inline std::vector<long> millisecondsAfterFirst(const std::vector<sim::PostedEvent>& posted) {
    std::vector<long> out;
    for (const auto& p : posted)
        out.push_back(static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(p.at - posted.front().at)
                .count()));
    return out;
}

}  // namespace test
}  // namespace daridu
