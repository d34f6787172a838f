#include <gtest/gtest.h>

#include "actions/shell/ShellBridge.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "support/DesktopEvents.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;
using ActivationCall = sim::SimWorkspace::ActivationCall;
using Call = sim::SimAccessibility::Call;

constexpr std::int64_t kTerminal = 20;

class TerminalTyping : public ::testing::Test {
  protected:
    TerminalTyping() {
        desktop.workspace->setApplications({{"Finder", 10}, {"Terminal", kTerminal}});
        desktop.accessibility->setApplication(
            kTerminal, {{{.level = 0, .role = "AXWindow", .title = "bash"}}});
    }
    std::vector<InputEvent> events() const { return desktop.events->events(); }
    std::vector<Clock::Duration> sleeps() const { return desktop.clock->sleeps(); }
    ActionResult typeTo(ActionParams params) { return shell.sessionTypeTo(params); }

    sim::SimDesktop desktop;
    Timings timings;
    ShellBridge shell{
        ToolCommand{"/bin/sh", {"-c"}},
        "/tmp",
        timings,
        ShellBridge::Clock::now,
        {},
        TerminalDesktop{desktop.workspace, desktop.accessibility, desktop.events, desktop.clock}};
};

DynamicValue typed(const char* app, const std::string& text, bool enter = true) {
    return DynamicMap{{"status", "typed"}, {"app", app}, {"text", text}, {"enter", enter}};
}

TEST(TerminalTimings, DefaultsAreTheDocumentedWaits) {
    const Timings t;
    EXPECT_EQ(t.terminalActivateWait, 500ms);
    EXPECT_EQ(t.terminalRaiseWait, 200ms);
    EXPECT_EQ(t.terminalTypePause, 15ms);
    EXPECT_EQ(t.terminalEnterPause, 50ms);
    EXPECT_EQ(t.terminalFocusActivateWait, 300ms);
    EXPECT_EQ(t.terminalFocusKeyHold, 50ms);
    EXPECT_EQ(t.terminalFocusSettle, 200ms);
}

TEST_F(TerminalTyping, ActivatesRaisesTypesAndPressesReturnWithTheirPauses) {
    EXPECT_EQ(typeTo({{"app", "Terminal"}, {"text", "ls"}}), typed("Terminal", "ls"));
    EXPECT_EQ(desktop.workspace->activations(),
              (std::vector<ActivationCall>{{kTerminal, Activation::IgnoringOtherApps}}));
    EXPECT_EQ(desktop.accessibility->calls(), (std::vector<Call>{{"AXRaise", "bash", ""}}));
    EXPECT_EQ(events(), (std::vector<InputEvent>{typedDown(u"l"), typedUp(), typedDown(u"s"),
                                                 typedUp(), keyDown(36), keyUp(36)}));
    EXPECT_EQ(millisecondsAfterFirst(desktop.events->posted()),
              (std::vector<long>{0, 0, 15, 15, 80, 130}));
    EXPECT_EQ(sleeps(), (std::vector<Clock::Duration>{500ms, 200ms, 15ms, 15ms, 50ms, 50ms}));
    for (const auto& posted : desktop.events->posted()) EXPECT_EQ(posted.tap, EventTap::Hid);
}

TEST_F(TerminalTyping, ActivatesOnceMoreWhenTheFirstDidNotTakeAndGoesOnRegardless) {
    for (const int activationsToFront : {2, 0}) {
        sim::SimDesktop fresh;
        fresh.workspace->setApplications({{"Terminal", kTerminal, true, activationsToFront}});
        ShellBridge bridge({}, "/tmp", timings, ShellBridge::Clock::now, {},
                           {fresh.workspace, fresh.accessibility, fresh.events, fresh.clock});
        EXPECT_EQ(
            bridge.sessionTypeTo({{"app", "terminal"}, {"text", "x"}, {"press_enter", false}}),
            typed("terminal", "x", false));
        EXPECT_EQ(fresh.workspace->activations().size(), 2u) << activationsToFront;
        // No window to raise: the application has no Accessibility tree.
        EXPECT_EQ(fresh.clock->sleeps(), (std::vector<Clock::Duration>{500ms, 500ms, 15ms}));
        EXPECT_EQ(fresh.events->events(), (std::vector<InputEvent>{typedDown(u"x"), typedUp()}));
    }
}

TEST_F(TerminalTyping, WithoutAFocusedWindowNothingIsRaised) {
    desktop.accessibility->setApplication(
        kTerminal, {{{.level = 0, .role = "AXWindow", .title = "bash"}}, std::nullopt});
    EXPECT_EQ(typeTo({{"app", "Terminal"}, {"text", ""}}), typed("Terminal", ""));
    EXPECT_TRUE(desktop.accessibility->calls().empty());
    EXPECT_EQ(sleeps(), (std::vector<Clock::Duration>{500ms, 50ms, 50ms}));
    EXPECT_EQ(events(), (std::vector<InputEvent>{keyDown(36), keyUp(36)}));
}

// Which running application a name picks: the first whose name contains it, ignoring case.
TEST_F(TerminalTyping, TheFirstApplicationContainingTheNameIsTaken) {
    desktop.workspace->setApplications(
        {{std::nullopt, 1}, {"Determinator", 2}, {"Terminal", 3}, {"iTerm", 4}});
    const std::pair<const char*, std::int64_t> cases[] = {
        {"Terminal", 3}, {"TERMINAL", 3}, {"term", 2}, {"iterm", 4}, {"minal", 3}, {"", 2}};
    for (const auto& [app, pid] : cases) {
        EXPECT_EQ(typeTo({{"app", app}, {"text", "a"}, {"press_enter", false}}),
                  typed(app, "a", false))
            << app;
        EXPECT_EQ(desktop.workspace->activations().back().processId, pid) << app;
    }
    EXPECT_EQ(typeTo({{"app", "Terminal.app"}, {"text", "a"}}),
              errorResult("App not running: Terminal.app"));
}

TEST_F(TerminalTyping, MissingParametersAreNamedAppFirst) {
    const std::string appRequired = "app name required (e.g. 'Code', 'Terminal')";
    EXPECT_EQ(typeTo({}), errorResult(appRequired));
    EXPECT_EQ(typeTo({{"text", "ls"}}), errorResult(appRequired));
    EXPECT_EQ(typeTo({{"app", 1}, {"text", "ls"}}), errorResult(appRequired));
    EXPECT_EQ(typeTo({{"app", "Terminal"}}), errorResult("text required"));
    EXPECT_EQ(typeTo({{"app", "Terminal"}, {"text", DynamicArray{"ls"}}}),
              errorResult("text required"));
    // "press_enter" that is not a boolean counts as missing: Return is pressed.
    EXPECT_EQ(typeTo({{"app", "Terminal"}, {"text", ""}, {"press_enter", "no"}}),
              typed("Terminal", ""));
    EXPECT_TRUE(desktop.workspace->activations().size() == 1);
}

TEST_F(TerminalTyping, ComposedCharactersAndLineFeedsAreCharacterEvents) {
    const std::string text = "a\xCC\x8A\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\n";  // å, thumbs up, LF
    EXPECT_EQ(typeTo({{"app", "Terminal"}, {"text", text}, {"press_enter", false}}),
              typed("Terminal", text, false));
    EXPECT_EQ(events(), (std::vector<InputEvent>{typedDown(u"a\u030A"), typedUp(),
                                                 typedDown(u"\U0001F44D\U0001F3FD"), typedUp(),
                                                 typedDown(u"\n"), typedUp()}));
}

TEST_F(TerminalTyping, EventsThatCannotBeCreatedStillReportSuccess) {
    desktop.events->refuse = true;
    desktop.workspace->setApplications({{"Terminal", kTerminal}, {"Code", 30}});
    EXPECT_EQ(typeTo({{"app", "Terminal"}, {"text", "ls"}}), typed("Terminal", "ls"));
    EXPECT_EQ(*shell.sessionFocusTerminal({}).asMap()->find("status"), DynamicValue("focused"));
    EXPECT_TRUE(events().empty());
}

TEST_F(TerminalTyping, ALongTextStopsWhenTheRequestsTimeIsUp) {
    // 0.7 s of activation and raise, then 15 ms a character until 30 s have passed.
    const std::string text(1'000'000, 'y');
    EXPECT_EQ(typeTo({{"app", "Terminal"}, {"text", text}}),
              errorResult("Typing stopped after 1954 of 1000000 characters: the request's time "
                          "is up"));
    EXPECT_EQ(events().size(), 2 * 1954u);
}

// --- the code editor's terminal panel ---

TEST_F(TerminalTyping, FocusPressesControlGraveInTheFirstApplicationNamedLikeCode) {
    desktop.workspace->setApplications({{"Finder", 1}, {"Xcode", 2}, {"Code", 3}});
    EXPECT_EQ(shell.sessionFocusTerminal({}),
              (DynamicMap{{"status", "focused"},
                          {"note",
                           "Terminal panel toggled. Use session_type_to to type into it, "
                           "then bridge_screenshot to see the response."}}));
    EXPECT_EQ(desktop.workspace->activations(),
              (std::vector<ActivationCall>{{2, Activation::Plain}}));
    EXPECT_EQ(events(), (std::vector<InputEvent>{keyDown(50, modifier::kControl),
                                                 keyUp(50, modifier::kControl)}));
    EXPECT_EQ(sleeps(), (std::vector<Clock::Duration>{300ms, 50ms, 200ms}));

    desktop.workspace->setApplications({{"Finder", 1}, {std::nullopt, 4}, {"Terminal", 5}});
    EXPECT_EQ(shell.sessionFocusTerminal({}), errorResult("VS Code is not running"));
}

}  // namespace
}  // namespace daridu::test
