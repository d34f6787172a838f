#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "actions/shell/ShellBridge.hpp"
#include "platform/linux/x11/X11Desktop.hpp"
#include "support/TempDir.hpp"
#include "x11/RecordingWindow.hpp"
#include "x11/X11Fixture.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kTerminal = 3'900'101;
constexpr std::int64_t kOther = 3'900'102;
constexpr std::int64_t kEditor = 3'900'103;

// Typing into a terminal and toggling the code editor's panel on the run's display, through
// the family and the real X11 services: the application is found by its window class,
// activated by the window manager, and receives the text.
class X11TerminalTypingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = requireDisplay();
        ASSERT_FALSE(display_.empty());
        auto desktop = x11::connectX11Desktop(display_);
        ASSERT_TRUE(desktop);
        Timings timings;
        timings.terminalActivateWait = 200ms;
        timings.terminalRaiseWait = 0ms;
        timings.terminalTypePause = 0ms;
        timings.terminalEnterPause = 5ms;
        timings.terminalFocusActivateWait = 200ms;
        timings.terminalFocusKeyHold = 5ms;
        timings.terminalFocusSettle = 5ms;
        bridge_ = std::make_unique<ShellBridge>(
            ToolCommand{"/bin/sh", {"-c"}}, home_.path().string(), timings, ShellBridge::Clock::now,
            std::stop_token{},
            TerminalDesktop{.workspace = desktop->workspace, .events = desktop->events});
    }

    std::string display_;
    TempDir home_;
    std::unique_ptr<ShellBridge> bridge_;
};

TEST_F(X11TerminalTypingTest, TypesIntoTheNamedApplicationAndPressesReturn) {
    RecordingWindow terminal(display_, {.className = "DariduTerm", .pid = kTerminal});
    RecordingWindow other(display_, {.className = "DariduOther", .x = 450, .pid = kOther});
    ASSERT_TRUE(other.takeFocus());

    const auto result = bridge_->sessionTypeTo({{"app", "daridut"}, {"text", "echo héllo ✓ 日本"}});
    ASSERT_FALSE(isFailure(result)) << result.asMap()->find("error")->asString()->c_str();
    EXPECT_TRUE(terminal.waitForText("echo héllo ✓ 日本\r"));
    EXPECT_EQ(terminal.text(), "echo héllo ✓ 日本\r");
    EXPECT_EQ(terminal.keys().back().keysym, static_cast<xkb_keysym_t>(XKB_KEY_Return));
    EXPECT_EQ(other.text(), "");
}

TEST_F(X11TerminalTypingTest, TogglesTheEditorPanelWithControlGrave) {
    RecordingWindow editor(display_, {.instance = "code", .className = "Code", .pid = kEditor});
    RecordingWindow other(display_, {.className = "DariduOther", .x = 450, .pid = kOther});
    ASSERT_TRUE(other.takeFocus());

    const auto result = bridge_->sessionFocusTerminal({});
    ASSERT_FALSE(isFailure(result));
    ASSERT_TRUE(editor.waitFor([](const auto&, const auto& keys, const auto&) {
        for (const auto& key : keys)
            if (key.keysym == XKB_KEY_grave) return true;
        return false;
    }));
    const auto keys = editor.keys();
    const auto grave = std::find_if(keys.begin(), keys.end(),
                                    [](const auto& k) { return k.keysym == XKB_KEY_grave; });
    EXPECT_TRUE(grave->state & XCB_MOD_MASK_CONTROL);
}

}  // namespace
}  // namespace daridu::test
