/*
 * Creates a top-level X window on its own xcb connection, gives it a title, class, pid, size hints
 * and optionally a skip-taskbar state, maps it, and records the key and button events it receives.
 * A jthread started at the end of the constructor runs readEvents; under mutex_ it sets the mapped
 * and reparented flags, marks the keymap stale on XKB or core mapping notifications, appends
 * button events, and hands key presses to onKey. onKey rebuilds the xkb keymap when it is stale
 * and turns each press into a keysym and UTF-8 text. Every change is signalled on changed_, which
 * the constructor, takeFocus and waitFor wait on. The accessors return copies taken under the same
 * lock, while fill and origin make round trips from the caller's thread.
 */
#include "x11/RecordingWindow.hpp"

#include <poll.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon-x11.h>

// xcb/xkb.h names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <bit>
#include <stdexcept>

#include "platform/linux/x11/PixelFormat.hpp"

namespace daridu::test {
namespace {

using x11::XcbPtr;

// Replaces the property with an 8-bit value whose length is the byte count, so embedded NULs, as
// in WM_CLASS, are kept.
void setText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(text.size()), text.data());
}

}  // namespace

RecordingWindow::RecordingWindow(const std::string& display, WindowTraits traits) {
    auto connection = x11::XcbConnection::open(display);
    // A display that cannot be opened throws with the error's description, so no window exists
    // without a connection.
    if (!connection) throw std::runtime_error(connection.error().description);
    connection_ = std::move(*connection);
    xcb_connection_t* c = connection_->get();
    const auto& screen = connection_->screen();

    // XKB is set up on the connection before the device id is looked up and before keymaps are
    // read from the device, both of which use the extension.
    xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                nullptr);
    device_ = xkb_x11_get_core_keyboard_device_id(c);
    // Told of every keymap change, as toolkits ask to be (XKB clients get no core
    // MappingNotify for each one).
    if (const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id); xkb && xkb->present)
        xkbEvent_ = xkb->first_event;
    // Both notifications are selected in full, with every map part, so any keymap change marks the
    // keymap stale.
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(c, static_cast<xcb_xkb_device_spec_t>(device_), events, 0, events, 0xff,
                          0xff, nullptr);
    // onKey compiles keymaps from the device in this context.
    context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));

    window_ = xcb_generate_id(c);
    // The values follow the bit order of the mask: back pixel before event mask. Structure-notify
    // brings MapNotify and ReparentNotify to the reader.
    const std::uint32_t values[] = {
        screen.white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen.root,
                      static_cast<std::int16_t>(traits.x), static_cast<std::int16_t>(traits.y),
                      static_cast<std::uint16_t>(traits.width),
                      static_cast<std::uint16_t>(traits.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen.root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_atom_t utf8 = connection_->atom("UTF8_STRING");
    // The title is set twice: as WM_NAME of type STRING and as _NET_WM_NAME of type UTF8_STRING.
    setText(c, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, traits.title);
    setText(c, window_, connection_->atom("_NET_WM_NAME"), utf8, traits.title);
    // WM_CLASS holds the instance, then the class, each ending in NUL; the defaults give
    // "daridu-test\0DariduTest\0", 23 bytes.
    const std::string wmClass = traits.instance + '\0' + traits.className + '\0';
    setText(c, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    // A pid of 0 in the traits stands for this process.
    const std::uint32_t pid = static_cast<std::uint32_t>(traits.pid ? traits.pid : ::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, connection_->atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Where it was asked to be, also under a window manager.
    const std::uint32_t hints[18] = {
        1 | 2 | 4 | 8,  // USPosition, USSize, PPosition, PSize
        static_cast<std::uint32_t>(traits.x), static_cast<std::uint32_t>(traits.y),
        static_cast<std::uint32_t>(traits.width), static_cast<std::uint32_t>(traits.height)};
    // WM_SIZE_HINTS is 18 32-bit words; only the flags and x, y, width and height are filled, and
    // the rest are zero.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // _NET_WM_STATE is replaced with the single skip-taskbar atom.
    if (traits.skipTaskbar) {
        const xcb_atom_t state = connection_->atom("_NET_WM_STATE_SKIP_TASKBAR");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, connection_->atom("_NET_WM_STATE"),
                            XCB_ATOM_ATOM, 32, 1, &state);
    }
    xcb_map_window(c, window_);
    xcb_flush(c);
    // The reader starts after the map request is flushed, and it is the thread that sets mapped_
    // when MapNotify arrives.
    reader_ = std::jthread([this](std::stop_token stop) { readEvents(stop); });
    std::unique_lock lock(mutex_);
    // The wait ends after 10 seconds even when the window never mapped; the constructor then
    // returns anyway.
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return mapped_; });
}

RecordingWindow::~RecordingWindow() {
    // Assigning an empty jthread requests a stop and joins the reader, which notices the stop
    // within its 20 ms poll, before the window is destroyed.
    reader_ = {};
    xcb_destroy_window(connection_->get(), window_);
    xcb_flush(connection_->get());
}

std::pair<int, int> RecordingWindow::origin() const {
    xcb_connection_t* c = connection_->get();
    // Translating (0, 0) to the root gives the screen position even inside a frame; a failed
    // request yields (0, 0).
    XcbPtr<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window_, connection_->root(), 0, 0), nullptr));
    return at ? std::pair<int, int>{at->dst_x, at->dst_y} : std::pair<int, int>{0, 0};
}

bool RecordingWindow::takeFocus() {
    xcb_connection_t* c = connection_->get();
    // A window manager gives the focus on its own once it has framed the window: wait for
    // that first, so that it does not take the focus back from the test later.
    XcbPtr<xcb_get_property_reply_t> check(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, connection_->root(), connection_->atom("_NET_SUPPORTING_WM_CHECK"),
                         XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    // A window manager advertises itself with one window id, 4 bytes, in _NET_SUPPORTING_WM_CHECK
    // on the root; without it the reparent wait and the activation request are skipped.
    if (check && xcb_get_property_value_length(check.get()) == 4) {
        {
            std::unique_lock lock(mutex_);
            // This waits up to 5 s for ReparentNotify and carries on even without it.
            changed_.wait_for(lock, std::chrono::seconds(5), [this] { return reparented_; });
        }
        // Made the active window the way a pager asks, so that the manager stops catching
        // clicks on it to focus it.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = connection_->atom("_NET_ACTIVE_WINDOW");
        // Source indication 2 marks the request as coming from a pager, per EWMH.
        message.data.data32[0] = 2;
        // The message goes to the root with the substructure masks, where a window manager
        // redirecting the root receives it.
        xcb_send_event(c, 0, connection_->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
    }
    const auto focused = [&] {
        XcbPtr<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return focus && focus->focus == window_;
    };
    // Focus counts as settled after three checks in a row see it, 30 ms apart; each loss resets
    // the count and asks again. The 200 attempts bound the loop at about 6 s plus round trips.
    int steady = 0;
    for (int attempt = 0; attempt < 200 && steady < 3; ++attempt) {
        if (!focused()) {
            steady = 0;
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        } else {
            ++steady;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return steady >= 3;
}

void RecordingWindow::fill(std::uint32_t rgb) {
    xcb_connection_t* c = connection_->get();
    // The colour as a pixel of the screen's visual (16-bit 565, 24-bit, ...).
    std::uint32_t pixel = 0;
    // When the root visual's format cannot be read, the pixel stays 0.
    if (const auto format = x11::PixelFormat::ofRoot(c, connection_->screen())) {
        // Scales an 8-bit channel to the mask's width with rounding, then shifts it into place;
        // for the 565 red mask 0xF800 the shift is 11 and most is 31, so 255 gives 31 (0xF800) and
        // 128 gives (3968 + 127) / 255 = 16.
        const auto place = [](std::uint32_t value8, std::uint32_t mask) {
            if (!mask) return 0u;
            const int shift = std::countr_zero(mask);
            const std::uint32_t most = mask >> shift;
            return (value8 * most + 127) / 255 << shift;
        };
        pixel = place(rgb >> 16 & 0xff, format->redMask) |
                place(rgb >> 8 & 0xff, format->greenMask) | place(rgb & 0xff, format->blueMask);
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window_, XCB_GC_FOREGROUND, &pixel);
    XcbPtr<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window_), nullptr));
    // When the geometry cannot be read, only a 1x1 area is filled.
    const xcb_rectangle_t all{0, 0, geometry ? geometry->width : std::uint16_t{1},
                              geometry ? geometry->height : std::uint16_t{1}};
    xcb_poly_fill_rectangle(c, window_, gc, 1, &all);
    xcb_free_gc(c, gc);
    // The sync is a round trip, so the fill has been done when this returns.
    connection_->sync();
}

void RecordingWindow::readEvents(std::stop_token stop) {
    xcb_connection_t* c = connection_->get();
    // The 20 ms poll timeout lets a stop request be noticed even when no events come.
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while (!stop.stop_requested() && !xcb_connection_has_error(c)) {
        XcbPtr<xcb_generic_event_t> event(xcb_poll_for_event(c));
        if (!event) {
            ::poll(&p, 1, 20);
            continue;
        }
        // The top bit of response_type marks events sent with SendEvent and is masked off. XKB
        // events share one runtime code, so they are checked before the switch, and any of them
        // marks the keymap stale.
        if (xkbEvent_ && (event->response_type & 0x7f) == xkbEvent_) {
            std::lock_guard lock(mutex_);
            keymapStale_ = true;
            continue;
        }
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                std::lock_guard lock(mutex_);
                mapped_ = true;
                changed_.notify_all();
                break;
            }
            case XCB_REPARENT_NOTIFY: {
                std::lock_guard lock(mutex_);
                reparented_ = true;
                changed_.notify_all();
                break;
            }
            // A core MappingNotify also marks the keymap stale.
            case XCB_MAPPING_NOTIFY: {
                std::lock_guard lock(mutex_);
                keymapStale_ = true;
                break;
            }
            case XCB_KEY_PRESS:
                onKey(*reinterpret_cast<const xcb_key_press_event_t*>(event.get()));
                break;
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                const auto& b = *reinterpret_cast<const xcb_button_press_event_t*>(event.get());
                std::lock_guard lock(mutex_);
                // Presses and releases share one layout; the position is in root coordinates.
                buttons_.push_back(ReceivedButton{b.detail,
                                                  (event->response_type & 0x7f) == XCB_BUTTON_PRESS,
                                                  b.root_x, b.root_y});
                changed_.notify_all();
                break;
            }
            default:
                break;
        }
    }
}

void RecordingWindow::onKey(const xcb_key_press_event_t& event) {
    std::lock_guard lock(mutex_);
    // The keymap is rebuilt lazily on the next key press, not when the change is notified.
    if (keymapStale_ || !keymap_) {
        // Read after the mapping change was seen, as toolkits do: by now the server may hold
        // a later mapping still.
        std::unique_ptr<xkb_keymap, XkbFree> keymap(xkb_x11_keymap_new_from_device(
            context_.get(), connection_->get(), device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
        // When compiling fails, the previous keymap and state stay, and the stale mark is still
        // cleared.
        if (keymap) {
            keymap_ = std::move(keymap);
            state_.reset(xkb_state_new(keymap_.get()));
        }
        keymapStale_ = false;
    }
    if (!state_) return;
    // Bits 13 and 14 of the core state carry the XKB group; the low 8 bits are applied as
    // depressed modifiers.
    const xkb_layout_index_t group = (event.state >> 13) & 3;
    xkb_state_update_mask(state_.get(), event.state & 0xff, 0, 0, 0, 0, group);
    ReceivedKey key;
    key.keysym = xkb_state_key_get_one_sym(state_.get(), event.detail);
    key.state = event.state;
    char buffer[64] = {};
    // The buffer holds at most 63 bytes of text plus the terminating NUL.
    xkb_state_key_get_utf8(state_.get(), event.detail, buffer, sizeof buffer);
    // Modifier keys type nothing; a key held with Control types its control character, which
    // the tests read from the keysym instead.
    if (!(event.state & XCB_MOD_MASK_CONTROL)) key.text = buffer;
    // text_ accumulates across presses until clear().
    text_ += key.text;
    keys_.push_back(std::move(key));
    changed_.notify_all();
}

bool RecordingWindow::waitFor(
    const std::function<bool(const std::string&, const std::vector<ReceivedKey>&,
                             const std::vector<ReceivedButton>&)>& done,
    std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so this returns true at once when it already holds.
    // done runs with mutex_ held, so it must not call the accessors, which lock the same
    // non-recursive mutex.
    return changed_.wait_for(lock, limit, [&] { return done(text_, keys_, buttons_); });
}

bool RecordingWindow::waitForText(const std::string& text, std::chrono::milliseconds limit) {
    // Only the byte count is compared: this returns once at least as many bytes as text has were
    // received, whatever they are.
    return waitFor(
        [&](const std::string& got, const auto&, const auto&) { return got.size() >= text.size(); },
        limit);
}

std::string RecordingWindow::text() {
    std::lock_guard lock(mutex_);
    return text_;
}

std::vector<ReceivedKey> RecordingWindow::keys() {
    std::lock_guard lock(mutex_);
    return keys_;
}

std::vector<ReceivedButton> RecordingWindow::buttons() {
    std::lock_guard lock(mutex_);
    return buttons_;
}

void RecordingWindow::clear() {
    // Only the recorded input is cleared; the mapped and reparented flags and the keymap stay.
    std::lock_guard lock(mutex_);
    text_.clear();
    keys_.clear();
    buttons_.clear();
}

}  // namespace daridu::test
