#include "platform/linux/x11/X11EventPoster.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <climits>

#include "actions/KeyTyping.hpp"
#include "x11/RecordingWindow.hpp"
#include "x11/X11Fixture.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;
using x11::X11EventPoster;
using x11::XcbConnection;
using x11::XcbPtr;

// The keycodes the server's core mapping leaves empty.
std::vector<xcb_keycode_t> emptyKeycodes(const XcbConnection& connection) {
    xcb_connection_t* c = connection.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbPtr<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    std::vector<xcb_keycode_t> empty;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int i = 0; i < count; ++i) {
        bool none = true;
        for (int j = 0; j < mapping->keysyms_per_keycode; ++j)
            none = none && syms[i * mapping->keysyms_per_keycode + j] == 0;
        if (none) empty.push_back(static_cast<xcb_keycode_t>(setup->min_keycode + i));
    }
    return empty;
}

class X11EventPosterTest : public ::testing::Test {
  protected:
    void open(const std::string& display) {
        auto connection = XcbConnection::open(display);
        ASSERT_TRUE(connection.ok()) << connection.error().description;
        connection_ = *connection;
        auto poster =
            X11EventPoster::make(connection_, {.remapSettle = 2ms, .restoreAfter = 200ms});
        ASSERT_TRUE(poster.ok()) << poster.error().description;
        poster_ = *poster;
        window_ = std::make_unique<RecordingWindow>(display, WindowTraits{.x = 100, .y = 80});
        ASSERT_TRUE(window_->takeFocus());
    }
    // A server of the test's own, without a window manager: what a window receives is what
    // was posted, with no click-to-focus manager catching or holding back pointer events.
    void SetUp() override {
        server_ = PrivateXServer::start(1280, 800, 24);
        ASSERT_TRUE(server_);
        open(server_->display());
    }

    // Types through the family's own path, without pauses between characters.
    void type(std::string_view text) {
        SteadyClock clock;
        RequestTime time(clock, 60s, {});
        const auto outcome = typeCharacters(*poster_, time, text, Clock::Duration::zero());
        EXPECT_TRUE(outcome.finished);
    }

    void post(const InputEvent& event) { ASSERT_TRUE(poster_->post(event, EventTap::Hid).ok()); }

    std::unique_ptr<PrivateXServer> server_;
    std::shared_ptr<XcbConnection> connection_;
    std::shared_ptr<X11EventPoster> poster_;
    std::unique_ptr<RecordingWindow> window_;
};

struct TextCase {
    const char* name;
    const char* text;
};

const TextCase kTexts[] = {
    {"ascii", "Hello, World! 123 ~`@#$%^&*()_+{}|:\"<>?"},
    {"mixed", "héllo ✓ 日本"},
    {"german", "Grüße aus Köln, ß"},
    {"greek", "Ελλάδα"},
    {"russian", "Привет, мир"},
    {"chinese", "你好世界"},
    {"emoji", "😀 👍🏽 🚀"},
    {"combining", "e\u0301 a\u0308"},
    {"many distinct", "αβγδεζηθικλμνξοπρστυφχψω ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"},
};

TEST_F(X11EventPosterTest, TypesEveryTextExactlyAndGivesTheSpareKeycodesBack) {
    const auto emptyBefore = emptyKeycodes(*connection_);
    ASSERT_FALSE(emptyBefore.empty());
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.name);
        window_->clear();
        type(c.text);
        EXPECT_TRUE(window_->waitForText(c.text));
        EXPECT_EQ(window_->text(), c.text);
    }
    poster_->restoreKeymap();
    EXPECT_EQ(emptyKeycodes(*connection_), emptyBefore);
}

TEST_F(X11EventPosterTest, GivesTheSpareKeycodesBackOnceTypingPauses) {
    const auto emptyBefore = emptyKeycodes(*connection_);
    type("✓✗");
    ASSERT_TRUE(window_->waitForText("✓✗"));
    EXPECT_NE(emptyKeycodes(*connection_), emptyBefore);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (emptyKeycodes(*connection_) != emptyBefore &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(emptyKeycodes(*connection_), emptyBefore);
}

// A line feed in typed text is the Return key (what terminals want), like a carriage return
// and the pair of them; a tab is the Tab key.
TEST_F(X11EventPosterTest, TypesLineBreaksAsReturnAndTabsAsTab) {
    type("a\nb\r\nc\td");
    ASSERT_TRUE(window_->waitFor(
        [](const auto&, const auto& keys, const auto&) { return keys.size() >= 7; }));
    std::vector<xkb_keysym_t> syms;
    for (const auto& key : window_->keys()) syms.push_back(key.keysym);
    EXPECT_EQ(syms, (std::vector<xkb_keysym_t>{XKB_KEY_a, XKB_KEY_Return, XKB_KEY_b, XKB_KEY_Return,
                                               XKB_KEY_c, XKB_KEY_Tab, XKB_KEY_d}));
}

struct KeyCase {
    std::uint16_t virtualKey;
    std::uint64_t flags;
    xkb_keysym_t keysym;
    std::uint16_t state;  // the modifier mask the key arrives with
};

TEST_F(X11EventPosterTest, PressesKeysAtTheirAnsiPositionsWithModifiers) {
    const KeyCase cases[] = {
        {8, modifier::kCommand, XKB_KEY_c, XCB_MOD_MASK_CONTROL},  // cmd+c copies
        {9, modifier::kControl, XKB_KEY_v, XCB_MOD_MASK_CONTROL},
        {0, modifier::kShift, XKB_KEY_A, XCB_MOD_MASK_SHIFT},
        {13, modifier::kOption, XKB_KEY_w, XCB_MOD_MASK_1},
        {50, modifier::kControl, XKB_KEY_grave, XCB_MOD_MASK_CONTROL},
        {36, 0, XKB_KEY_Return, 0},
        {53, 0, XKB_KEY_Escape, 0},
        {122, 0, XKB_KEY_F1, 0},
        {111, 0, XKB_KEY_F12, 0},
        {126, 0, XKB_KEY_Up, 0},
        {29, 0, XKB_KEY_0, 0},
        {51, 0, XKB_KEY_BackSpace, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.virtualKey);
        window_->clear();
        post(KeyEvent{c.virtualKey, true, c.flags});
        post(KeyEvent{c.virtualKey, false, c.flags});
        ASSERT_TRUE(window_->waitFor([&](const auto&, const auto& keys, const auto&) {
            for (const auto& key : keys)
                if (key.keysym == c.keysym) return true;
            return false;
        }));
        const auto keys = window_->keys();
        EXPECT_EQ(keys.back().keysym, c.keysym);
        EXPECT_EQ(keys.back().state & 0xff, c.state);
    }
    // Every modifier went up again.
    window_->clear();
    post(KeyEvent{0, true});
    post(KeyEvent{0, false});
    ASSERT_TRUE(window_->waitForText("a"));
    EXPECT_EQ(window_->keys().back().state & 0xff, 0);
}

TEST_F(X11EventPosterTest, ClicksAndDragsWherePointed) {
    const auto [left, top] = window_->origin();
    // Each button event is awaited before the next, as a person's clicks would be.
    const auto at = [&](double x, double y, MouseEventType type, int button = kLeftButton) {
        const std::size_t before = window_->buttons().size();
        post(MouseEvent{type, left + x, top + y, button});
        if (type == MouseEventType::LeftDragged) return;
        ASSERT_TRUE(window_->waitFor([&](const auto&, const auto&, const auto& buttons) {
            return buttons.size() > before;
        }));
    };
    at(50, 40, MouseEventType::LeftDown);
    at(50, 40, MouseEventType::LeftUp);
    at(200.4, 100.6, MouseEventType::RightDown, kRightButton);
    at(200.4, 100.6, MouseEventType::RightUp, kRightButton);
    at(10, 10, MouseEventType::LeftDown);
    at(100, 60, MouseEventType::LeftDragged);
    at(150, 70, MouseEventType::LeftUp);
    ASSERT_TRUE(window_->waitFor(
        [](const auto&, const auto&, const auto& buttons) { return buttons.size() >= 6; }));
    const auto b = window_->buttons();
    ASSERT_EQ(b.size(), 6u);
    const std::vector<std::tuple<int, bool, int, int>> expected = {
        {1, true, 50, 40},    {1, false, 50, 40}, {3, true, 200, 101},
        {3, false, 200, 101}, {1, true, 10, 10},  {1, false, 150, 70}};
    for (std::size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(std::make_tuple(b[i].button, b[i].press, b[i].rootX - left, b[i].rootY - top),
                  expected[i])
            << i;
}

struct ScrollCase {
    ScrollEvent event;
    std::vector<int> buttons;  // pressed in order
};

TEST_F(X11EventPosterTest, ScrollsOneWheelClickPerUnitWithACap) {
    const ScrollCase cases[] = {
        {{-3, 0}, {5, 5, 5}}, {{2, 0}, {4, 4}},
        {{0, 1}, {6}},        {{1, -2}, {4, 7, 7}},
        {{0, 0}, {}},         {{INT_MIN, 0}, std::vector<int>(x11::kMostScrollSteps, 5)},
    };
    const auto [left, top] = window_->origin();
    const double x = left + 100;
    const double y = top + 100;
    post(MouseEvent{MouseEventType::Moved, x, y});
    for (const auto& c : cases) {
        window_->clear();
        ASSERT_TRUE(poster_->post(c.event, EventTap::Session).ok());
        const auto wheelPresses = [](const std::vector<ReceivedButton>& buttons) {
            std::vector<int> pressed;
            for (const auto& b : buttons)
                if (b.press) pressed.push_back(b.button);
            return pressed;
        };
        EXPECT_TRUE(window_->waitFor([&](const auto&, const auto&, const auto& buttons) {
            return wheelPresses(buttons).size() >= c.buttons.size();
        }));
        // Nothing more follows.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(wheelPresses(window_->buttons()), c.buttons);
    }
}

// Layouts that lack Latin letters, or put them elsewhere, on a server of the test's own.
TEST(X11EventPosterLayoutTest, TypesMixedTextOnGermanAndRussianLayouts) {
    for (const char* layout : {"de", "ru"}) {
        SCOPED_TRACE(layout);
        auto server = PrivateXServer::start(800, 600, 24);
        ASSERT_TRUE(server);
        ASSERT_TRUE(runOnDisplay(server->display(), "setxkbmap", {layout}));
        auto connection = XcbConnection::open(server->display());
        ASSERT_TRUE(connection.ok()) << connection.error().description;
        auto poster = X11EventPoster::make(*connection, {.remapSettle = 2ms});
        ASSERT_TRUE(poster.ok());
        RecordingWindow window(server->display());
        ASSERT_TRUE(window.takeFocus());
        const std::string text = "Zyx [at] @ {} ü ß Ж щ ✓ 日本 😀";
        SteadyClock clock;
        RequestTime time(clock, 60s, {});
        EXPECT_TRUE(typeCharacters(**poster, time, text, Clock::Duration::zero()).finished);
        EXPECT_TRUE(window.waitForText(text));
        EXPECT_EQ(window.text(), text);
    }
}

}  // namespace
}  // namespace daridu::test
