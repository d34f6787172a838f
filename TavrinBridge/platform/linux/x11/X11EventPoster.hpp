#pragma once
// Synthetic input on an X display through XTest, translated from the Quartz vocabulary the
// families speak:
// - mouse events move the pointer to the point (X11 pixels, which are the screen's points here)
//   and press or release button 1 (left) or 3 (right); XTest buttons act where the pointer is,
//   so a press always moves the pointer first;
// - a scroll event becomes wheel clicks, one press and release per step: one step per unit of
//   delta, at most kMostScrollSteps per wheel; a positive vertical delta scrolls up (button 4),
//   negative down (5), a positive horizontal one left (6), negative right (7);
// - a key event with text types each of its code points (X11Keyboard: the layout's key, else a
//   spare keycode), pressed and released on the key-down; a line feed or carriage return is
//   the Return key and a tab the Tab key, which is what terminals and editors expect;
// - a key event without text presses the key at that ANSI virtual key code's position (its XKB
//   key name, resolved in the current keymap), holding the modifiers of its flags: Command is
//   Control (the shortcut modifier of Linux desktops), Option is Alt.
// Spare keycodes bound for a text are given back once no text was typed for `restoreAfter`.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/EventPoster.hpp"
#include "platform/linux/x11/X11Keyboard.hpp"
#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::x11 {

inline constexpr int kMostScrollSteps = 100;

// The XKB key name at an ANSI virtual key code's position; none for codes without one here.
const char* xkbKeyName(std::uint16_t virtualKey);

class X11EventPoster final : public EventPoster {
  public:
    struct Options {
        // The pause after binding a spare keycode, so that clients see the new mapping first.
        std::chrono::milliseconds remapSettle{5};
        // Idle time after the last typed character before spare keycodes are given back.
        std::chrono::milliseconds restoreAfter{500};
    };

    // Fails when the display has no XTest or XKB extension.
    static Result<std::shared_ptr<X11EventPoster>> make(std::shared_ptr<XcbConnection> connection,
                                                        Options options);
    ~X11EventPoster() override;

    bool isAvailable() const override { return true; }
    Status post(const InputEvent& event, EventTap tap) override;

    // Gives back the spare keycodes now, as the idle timer would.
    void restoreKeymap();

  private:
    X11EventPoster(std::shared_ptr<XcbConnection> connection, std::unique_ptr<X11Keyboard> keys,
                   Options options);
    Status mouse(const MouseEvent& event);
    Status scroll(const ScrollEvent& event);
    Status key(const KeyEvent& event);
    Status typeText(const std::u16string& text);
    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0);
    void setModifiers(std::uint64_t flags, bool down);
    void restoreWhenIdle(std::stop_token stop);

    std::shared_ptr<XcbConnection> connection_;
    std::unique_ptr<X11Keyboard> keys_;
    Options options_;
    std::mutex mutex_;  // one event at a time; guards the keyboard and what follows
    std::condition_variable_any wake_;
    std::optional<std::chrono::steady_clock::time_point> restoreAt_;
    struct Held {
        xcb_keycode_t keycode;
        std::uint64_t flags;
    };
    std::vector<Held> held_;
    std::jthread restorer_;  // last: stopped and joined before the rest goes
};

}  // namespace daridu::x11
