#pragma once
// The keyboard as synthetic input sees it: the current keymap (xkbcommon, read from the core
// keyboard device that XTest events go through) and a pool of spare keycodes for the characters
// the layout lacks.
//
// A character the current layout has is typed with its own key, with Shift when its level needs
// it. Any other one is bound to a spare keycode (one with no symbols). The pool is used
// least-recently first and a binding stays while the text goes on: an application reads the
// keymap only after it sees the mapping change, often several keys later, and one shared
// scratch keycode would by then carry another character. Every spare is given back its empty
// mapping by restoreSpares().

#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Result.hpp"
#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::x11 {

class X11Keyboard {
  public:
    struct Stroke {
        xcb_keycode_t keycode = 0;
        bool shift = false;  // Shift held while the key goes down
    };

    // Fails when the server has no XKB extension or the keymap cannot be read.
    static Result<std::unique_ptr<X11Keyboard>> make(std::shared_ptr<XcbConnection> connection,
                                                     std::chrono::milliseconds settle);
    ~X11Keyboard();

    // The keycode at an XKB key position name ("AC01", "RTRN", "TLDE") in the current keymap.
    std::optional<xcb_keycode_t> keyNamed(const char* name);

    // How to type `codePoint`: its key in the current layout, else a spare keycode bound to it
    // (with one round trip and the settle pause after the remap). None when no keysym exists
    // for it or no spare keycode is left.
    std::optional<Stroke> strokeFor(char32_t codePoint);

    // Gives every bound spare keycode its empty mapping back; the next lookup reads the keymap
    // afresh.
    void restoreSpares();
    bool holdsSpares() const;

    std::size_t spareCount() const { return spares_.size(); }

  private:
    struct Spare {
        xcb_keycode_t keycode = 0;
        xkb_keysym_t bound = 0;  // 0: empty
        std::uint64_t lastUse = 0;
    };
    struct KeymapFree {
        void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
    };
    struct ContextFree {
        void operator()(xkb_context* c) const { xkb_context_unref(c); }
    };

    X11Keyboard(std::shared_ptr<XcbConnection> connection, std::chrono::milliseconds settle)
        : connection_(std::move(connection)), settle_(settle) {}
    bool refresh();
    std::optional<Stroke> layoutStroke(xkb_keysym_t sym);
    void bind(xcb_keycode_t keycode, xkb_keysym_t sym);

    std::shared_ptr<XcbConnection> connection_;
    std::chrono::milliseconds settle_;
    std::int32_t device_ = -1;
    std::unique_ptr<xkb_context, ContextFree> context_;
    std::unique_ptr<xkb_keymap, KeymapFree> keymap_;
    xkb_layout_index_t layout_ = 0;  // the effective layout when the keymap was read
    std::uint8_t keysymsPerKeycode_ = 2;
    std::vector<Spare> spares_;
    std::uint64_t uses_ = 0;
    bool stale_ = true;
};

}  // namespace daridu::x11
