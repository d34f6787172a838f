#include "platform/linux/x11/X11Keyboard.hpp"

#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <thread>

namespace daridu::x11 {
namespace {

struct StateFree {
    void operator()(xkb_state* s) const { xkb_state_unref(s); }
};

}  // namespace

Result<std::unique_ptr<X11Keyboard>> X11Keyboard::make(std::shared_ptr<XcbConnection> connection,
                                                       std::chrono::milliseconds settle) {
    if (!xkb_x11_setup_xkb_extension(
            connection->get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return Error{"The X11 display has no XKB extension"};
    std::unique_ptr<X11Keyboard> keyboard(new X11Keyboard(std::move(connection), settle));
    keyboard->device_ = xkb_x11_get_core_keyboard_device_id(keyboard->connection_->get());
    keyboard->context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (keyboard->device_ < 0 || !keyboard->context_ || !keyboard->refresh())
        return Error{"Cannot read the X11 keymap"};
    return keyboard;
}

X11Keyboard::~X11Keyboard() {
    restoreSpares();
}

bool X11Keyboard::refresh() {
    xcb_connection_t* c = connection_->get();
    std::unique_ptr<xkb_keymap, KeymapFree> keymap(
        xkb_x11_keymap_new_from_device(context_.get(), c, device_, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return false;
    std::unique_ptr<xkb_state, StateFree> state(
        xkb_x11_state_new_from_device(keymap.get(), c, device_));
    layout_ = state ? xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    keymap_ = std::move(keymap);

    // The spare keycodes: those the core mapping gives no symbol at all.
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbPtr<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!mapping) return false;
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    spares_.clear();
    for (int i = 0; i < count; ++i) {
        const xcb_keysym_t* key = syms + static_cast<std::size_t>(i) * keysymsPerKeycode_;
        const auto keycode = static_cast<xcb_keycode_t>(setup->min_keycode + i);
        if (std::all_of(key, key + keysymsPerKeycode_, [](xcb_keysym_t s) { return s == 0; }) &&
            xkb_keymap_key_get_name(keymap_.get(), keycode))
            spares_.push_back(Spare{keycode, 0, 0});
    }
    stale_ = false;
    return true;
}

std::optional<xcb_keycode_t> X11Keyboard::keyNamed(const char* name) {
    if ((stale_ && !refresh()) || !keymap_) return std::nullopt;
    const xkb_keycode_t code = xkb_keymap_key_by_name(keymap_.get(), name);
    if (code == XKB_KEYCODE_INVALID || code > 255) return std::nullopt;
    return static_cast<xcb_keycode_t>(code);
}

std::optional<X11Keyboard::Stroke> X11Keyboard::layoutStroke(xkb_keysym_t sym) {
    xkb_keymap* keymap = keymap_.get();
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t shift = shiftIndex == XKB_MOD_INVALID ? 0 : 1u << shiftIndex;
    std::optional<Stroke> shifted;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap) && code <= 255; ++code) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, code);
        if (layouts == 0) continue;
        const xkb_layout_index_t layout = layout_ < layouts ? layout_ : 0;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, code, layout, level, &syms) != 1 ||
                syms[0] != sym)
                continue;
            // Only levels reached with no modifier or with Shift alone: Level3 and the like
            // depend on which key the layout put them on.
            xkb_mod_mask_t masks[8];
            const std::size_t n = xkb_keymap_key_get_mods_for_level(keymap, code, layout, level,
                                                                    masks, std::size(masks));
            for (std::size_t i = 0; i < n; ++i) {
                if (masks[i] == 0) return Stroke{static_cast<xcb_keycode_t>(code), false};
                if (masks[i] == shift && !shifted)
                    shifted = Stroke{static_cast<xcb_keycode_t>(code), true};
            }
        }
    }
    return shifted;
}

void X11Keyboard::bind(xcb_keycode_t keycode, xkb_keysym_t sym) {
    // Every column of the core mapping carries the symbol, so that it is what the key gives in
    // any group and shift state.
    std::vector<xcb_keysym_t> syms(keysymsPerKeycode_, sym);
    xcb_change_keyboard_mapping(connection_->get(), 1, keycode, keysymsPerKeycode_, syms.data());
}

std::optional<X11Keyboard::Stroke> X11Keyboard::strokeFor(char32_t codePoint) {
    if (stale_ && !refresh()) return std::nullopt;
    const xkb_keysym_t sym = xkb_utf32_to_keysym(codePoint);
    if (sym == XKB_KEY_NoSymbol) return std::nullopt;
    if (auto stroke = layoutStroke(sym)) return stroke;

    auto bound = std::find_if(spares_.begin(), spares_.end(),
                              [sym](const Spare& s) { return s.bound == sym; });
    if (bound != spares_.end()) {
        bound->lastUse = ++uses_;
        return Stroke{bound->keycode, false};
    }
    auto oldest =
        std::min_element(spares_.begin(), spares_.end(),
                         [](const auto& a, const auto& b) { return a.lastUse < b.lastUse; });
    if (oldest == spares_.end()) return std::nullopt;
    bind(oldest->keycode, sym);
    oldest->bound = sym;
    oldest->lastUse = ++uses_;
    connection_->sync();
    if (settle_.count() > 0) std::this_thread::sleep_for(settle_);
    return Stroke{oldest->keycode, false};
}

void X11Keyboard::restoreSpares() {
    bool any = false;
    for (auto& spare : spares_) {
        if (spare.bound == 0) continue;
        bind(spare.keycode, 0);
        spare.bound = 0;
        spare.lastUse = 0;
        any = true;
    }
    if (any) connection_->sync();
    // The user may switch layouts between two texts.
    stale_ = true;
}

bool X11Keyboard::holdsSpares() const {
    return std::any_of(spares_.begin(), spares_.end(), [](const Spare& s) { return s.bound; });
}

}  // namespace daridu::x11
