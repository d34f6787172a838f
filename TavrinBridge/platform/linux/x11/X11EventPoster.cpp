#include "platform/linux/x11/X11EventPoster.hpp"

#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>

namespace daridu::x11 {
namespace {

struct KeyPosition {
    std::uint16_t virtualKey;
    const char* name;
};

// ANSI virtual key codes to XKB key position names.
constexpr KeyPosition kKeyPositions[] = {
    {0, "AC01"},   {1, "AC02"},   {2, "AC03"},   {3, "AC04"},   {4, "AC06"},   {5, "AC05"},
    {6, "AB01"},   {7, "AB02"},   {8, "AB03"},   {9, "AB04"},   {11, "AB05"},  {12, "AD01"},
    {13, "AD02"},  {14, "AD03"},  {15, "AD04"},  {16, "AD06"},  {17, "AD05"},  {18, "AE01"},
    {19, "AE02"},  {20, "AE03"},  {21, "AE04"},  {22, "AE06"},  {23, "AE05"},  {24, "AE12"},
    {25, "AE09"},  {26, "AE07"},  {27, "AE11"},  {28, "AE08"},  {29, "AE10"},  {30, "AD12"},
    {31, "AD09"},  {32, "AD07"},  {33, "AD11"},  {34, "AD08"},  {35, "AD10"},  {36, "RTRN"},
    {37, "AC09"},  {38, "AC07"},  {39, "AC11"},  {40, "AC08"},  {41, "AC10"},  {42, "BKSL"},
    {43, "AB08"},  {44, "AB10"},  {45, "AB06"},  {46, "AB07"},  {47, "AB09"},  {48, "TAB"},
    {49, "SPCE"},  {50, "TLDE"},  {51, "BKSP"},  {53, "ESC"},   {96, "FK05"},  {97, "FK06"},
    {98, "FK07"},  {99, "FK03"},  {100, "FK08"}, {101, "FK09"}, {103, "FK11"}, {109, "FK10"},
    {111, "FK12"}, {115, "HOME"}, {116, "PGUP"}, {117, "DELE"}, {118, "FK04"}, {119, "END"},
    {120, "FK02"}, {121, "PGDN"}, {122, "FK01"}, {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"},
    {126, "UP"},
};

struct ModifierKey {
    std::uint64_t flag;
    const char* name;
};

// Command is Control: the modifier of shortcuts on Linux desktops.
constexpr ModifierKey kModifierKeys[] = {{modifier::kControl | modifier::kCommand, "LCTL"},
                                         {modifier::kShift, "LFSH"},
                                         {modifier::kOption, "LALT"}};

constexpr std::uint8_t kLeftButtonX = 1;
constexpr std::uint8_t kRightButtonX = 3;

std::int16_t coordinate(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// The code points of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::u32string codePoints(const std::u16string& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

}  // namespace

const char* xkbKeyName(std::uint16_t virtualKey) {
    for (const auto& key : kKeyPositions)
        if (key.virtualKey == virtualKey) return key.name;
    return nullptr;
}

Result<std::shared_ptr<X11EventPoster>> X11EventPoster::make(
    std::shared_ptr<XcbConnection> connection, Options options) {
    xcb_connection_t* c = connection->get();
    XcbPtr<xcb_test_get_version_reply_t> version(
        xcb_test_get_version_reply(c, xcb_test_get_version(c, 2, 2), nullptr));
    if (!version) return Error{"The X11 display has no XTest extension"};
    auto keys = X11Keyboard::make(connection, options.remapSettle);
    if (!keys) return keys.error();
    return std::shared_ptr<X11EventPoster>(
        new X11EventPoster(std::move(connection), std::move(*keys), options));
}

X11EventPoster::X11EventPoster(std::shared_ptr<XcbConnection> connection,
                               std::unique_ptr<X11Keyboard> keys, Options options)
    : connection_(std::move(connection)), keys_(std::move(keys)), options_(options) {
    restorer_ = std::jthread([this](std::stop_token stop) { restoreWhenIdle(stop); });
}

X11EventPoster::~X11EventPoster() {
    restorer_ = {};  // stops and joins
    std::lock_guard lock(mutex_);
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) fake(XCB_KEY_RELEASE, it->keycode);
    keys_->restoreSpares();
}

void X11EventPoster::restoreWhenIdle(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!restoreAt_) {
            wake_.wait(lock, stop, [this] { return restoreAt_.has_value(); });
            continue;
        }
        const auto at = *restoreAt_;
        if (wake_.wait_until(lock, stop, at, [this, at] { return restoreAt_ != at; })) continue;
        if (stop.stop_requested()) return;
        keys_->restoreSpares();
        restoreAt_.reset();
    }
}

void X11EventPoster::restoreKeymap() {
    std::lock_guard lock(mutex_);
    keys_->restoreSpares();
    restoreAt_.reset();
}

void X11EventPoster::fake(std::uint8_t type, std::uint8_t detail, std::int16_t x, std::int16_t y) {
    const xcb_window_t root = type == XCB_MOTION_NOTIFY ? connection_->root() : XCB_NONE;
    xcb_test_fake_input(connection_->get(), type, detail, XCB_CURRENT_TIME, root, x, y, 0);
}

Status X11EventPoster::post(const InputEvent& event, EventTap) {
    std::lock_guard lock(mutex_);
    Status status = std::visit(
        [this](const auto& e) -> Status {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, MouseEvent>)
                return mouse(e);
            else if constexpr (std::is_same_v<E, ScrollEvent>)
                return scroll(e);
            else
                return key(e);
        },
        event);
    xcb_flush(connection_->get());
    if (xcb_connection_has_error(connection_->get()))
        return Error{"The connection to the X11 display is lost"};
    return status;
}

Status X11EventPoster::mouse(const MouseEvent& event) {
    const std::int16_t x = coordinate(event.x);
    const std::int16_t y = coordinate(event.y);
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    switch (event.type) {
        case MouseEventType::LeftDown:
            fake(XCB_BUTTON_PRESS, kLeftButtonX);
            break;
        case MouseEventType::LeftUp:
            fake(XCB_BUTTON_RELEASE, kLeftButtonX);
            break;
        case MouseEventType::RightDown:
            fake(XCB_BUTTON_PRESS, kRightButtonX);
            break;
        case MouseEventType::RightUp:
            fake(XCB_BUTTON_RELEASE, kRightButtonX);
            break;
        case MouseEventType::Moved:
        case MouseEventType::LeftDragged:
            break;
    }
    return {};
}

Status X11EventPoster::scroll(const ScrollEvent& event) {
    const auto wheel = [this](std::int32_t delta, std::uint8_t positive, std::uint8_t negative) {
        const std::uint8_t button = delta > 0 ? positive : negative;
        const std::int64_t steps =
            std::min<std::int64_t>(kMostScrollSteps, std::abs(static_cast<std::int64_t>(delta)));
        for (std::int64_t i = 0; i < steps; ++i) {
            fake(XCB_BUTTON_PRESS, button);
            fake(XCB_BUTTON_RELEASE, button);
        }
    };
    wheel(event.wheel1, 4, 5);
    wheel(event.wheel2, 6, 7);
    return {};
}

void X11EventPoster::setModifiers(std::uint64_t flags, bool down) {
    for (const auto& m : kModifierKeys) {
        if (!(flags & m.flag)) continue;
        if (auto code = keys_->keyNamed(m.name))
            fake(down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *code);
    }
}

Status X11EventPoster::key(const KeyEvent& event) {
    if (event.text) {
        if (!event.down) return {};
        return typeText(*event.text);
    }
    if (!event.down) {
        // The key-up of a typed character (virtual key 0 without text) finds nothing held.
        const char* name = xkbKeyName(event.virtualKey);
        const auto code = name ? keys_->keyNamed(name) : std::nullopt;
        auto held = std::find_if(held_.begin(), held_.end(),
                                 [&](const Held& h) { return code && h.keycode == *code; });
        if (held == held_.end()) return {};
        fake(XCB_KEY_RELEASE, held->keycode);
        setModifiers(held->flags, false);
        held_.erase(held);
        return {};
    }
    const char* name = xkbKeyName(event.virtualKey);
    if (!name) return Error{"No key at virtual key code " + std::to_string(event.virtualKey)};
    const auto code = keys_->keyNamed(name);
    if (!code) return Error{std::string("The keymap has no key ") + name};
    setModifiers(event.flags, true);
    fake(XCB_KEY_PRESS, *code);
    held_.push_back(Held{*code, event.flags});
    return {};
}

Status X11EventPoster::typeText(const std::u16string& text) {
    const std::u32string points = codePoints(text);
    Status status;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t cp = points[i];
        std::optional<X11Keyboard::Stroke> stroke;
        if (cp == U'\n' || cp == U'\r') {
            if (cp == U'\n' && i > 0 && points[i - 1] == U'\r') continue;  // CR LF: one Return
            if (auto code = keys_->keyNamed("RTRN")) stroke = X11Keyboard::Stroke{*code, false};
        } else if (cp == U'\t') {
            if (auto code = keys_->keyNamed("TAB")) stroke = X11Keyboard::Stroke{*code, false};
        } else {
            stroke = keys_->strokeFor(cp);
        }
        if (!stroke) {
            status = Error{"The keyboard cannot type every character of the text"};
            continue;
        }
        const auto shift = stroke->shift ? keys_->keyNamed("LFSH") : std::nullopt;
        if (shift) fake(XCB_KEY_PRESS, *shift);
        fake(XCB_KEY_PRESS, stroke->keycode);
        fake(XCB_KEY_RELEASE, stroke->keycode);
        if (shift) fake(XCB_KEY_RELEASE, *shift);
    }
    restoreAt_ = std::chrono::steady_clock::now() + options_.restoreAfter;
    wake_.notify_all();
    return status;
}

}  // namespace daridu::x11
