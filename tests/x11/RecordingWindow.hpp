#pragma once
// A test client: a top-level window with a known title, class and pid that records the key and
// button events it receives, turning key presses into text with the keymap as it is when the
// press is read (re-read after each mapping change, as applications do). It can also fill
// itself with one colour for the screenshot tests.

#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::test {

struct ReceivedKey {
    xkb_keysym_t keysym = 0;
    std::uint16_t state = 0;  // the modifier and button mask of the press
    std::string text;         // what the key typed, UTF-8
};

struct ReceivedButton {
    int button = 0;
    bool press = true;
    int rootX = 0;
    int rootY = 0;
};

struct WindowTraits {
    std::string title = "Daridu test window";
    std::string instance = "daridu-test";
    std::string className = "DariduTest";
    int x = 0;
    int y = 0;
    int width = 400;
    int height = 300;
    std::int64_t pid = 0;  // _NET_WM_PID; 0: this process
    bool skipTaskbar = false;
};

class RecordingWindow {
  public:
    // Opens the window on `display`, maps it and waits until it is viewable.
    RecordingWindow(const std::string& display, WindowTraits traits = {});
    ~RecordingWindow();

    xcb_window_t id() const { return window_; }
    // Where the window's top left corner is on the screen now (a window manager may have put
    // it elsewhere than asked).
    std::pair<int, int> origin() const;
    // Gives the window the keyboard focus and waits until the server says it has it.
    bool takeFocus();
    // Paints the whole window in one 0xRRGGBB colour and waits until that is done.
    void fill(std::uint32_t rgb);

    // Waits until `done` holds for what was received, or `limit` passes.
    bool waitFor(
        const std::function<bool(const std::string& text, const std::vector<ReceivedKey>& keys,
                                 const std::vector<ReceivedButton>& buttons)>& done,
        std::chrono::milliseconds limit = std::chrono::seconds(10));
    bool waitForText(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::string text();
    std::vector<ReceivedKey> keys();
    std::vector<ReceivedButton> buttons();
    void clear();

  private:
    void readEvents(std::stop_token stop);
    void onKey(const xcb_key_press_event_t& event);

    std::shared_ptr<x11::XcbConnection> connection_;
    xcb_window_t window_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool mapped_ = false;
    bool reparented_ = false;
    std::string text_;
    std::vector<ReceivedKey> keys_;
    std::vector<ReceivedButton> buttons_;
    bool keymapStale_ = true;
    std::uint8_t xkbEvent_ = 0;  // the XKB extension's event code
    std::int32_t device_ = -1;
    struct XkbFree {
        void operator()(xkb_context* c) const { xkb_context_unref(c); }
        void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
        void operator()(xkb_state* s) const { xkb_state_unref(s); }
    };
    std::unique_ptr<xkb_context, XkbFree> context_;
    std::unique_ptr<xkb_keymap, XkbFree> keymap_;
    std::unique_ptr<xkb_state, XkbFree> state_;
    std::jthread reader_;
};

}  // namespace daridu::test
