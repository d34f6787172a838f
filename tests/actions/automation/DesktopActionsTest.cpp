#include <gtest/gtest.h>

#include "actions/ActionFamilies.hpp"
#include "base/Log.hpp"
#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

// The reading actions' fallback goes through the real "ax.read_ui" on the platform's desktop.
class Fallback : public ManagerFixture {
  protected:
    void SetUp() override {
        handlers = makeActionHandlers(platform(), timings);
        handlers.add(ActionId::MailList, [](const ActionParams&) -> ActionResult {
            return DynamicArray{errorResult("Mail did not answer")};
        });
        desktop.workspace->setApplications({{"Mail", 40}});
        sim::SimAXApplication mail;
        mail.rows = {{.level = 0, .role = "AXWindow", .title = "Inbox"},
                     {.level = 1, .role = "AXGroup"},
                     {.level = 2, .role = "AXGroup"},
                     {.level = 3, .role = "AXGroup"},
                     {.level = 4, .role = "AXStaticText", .value = "Lunch?"},
                     {.level = 5, .role = "AXStaticText", .value = "too deep"}};
        desktop.accessibility->setApplication(40, mail);
        start();
    }
};

TEST_F(Fallback, AFailedMailListingIsReplacedByTheMailWindowFiveLevelsDeep) {
    desktop.accessibility->trusted = true;
    std::vector<std::string> lines;
    auto old = setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    const auto result = request("mail.list");
    setLogSink(old);
    EXPECT_EQ(
        result,
        (DynamicMap{
            {"elements",
             DynamicArray{DynamicMap{{"role", "AXWindow"}, {"depth", 0}, {"title", "Inbox"}},
                          DynamicMap{{"role", "AXStaticText"}, {"depth", 4}, {"value", "Lunch?"}}}},
            {"count", 2},
            {"app", "Mail"}}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "[Daridu] Primary failed, trying Accessibility fallback for list in Mail"}));
}

TEST_F(Fallback, AnUntrustedAgentReturnsThePrimaryFailure) {
    EXPECT_EQ(request("mail.list"), (DynamicArray{errorResult("Mail did not answer")}));
}

// The Linux desktop for now: no Accessibility, no running applications, no input.
class LinuxForNow : public ManagerFixture {
  protected:
    void SetUp() override {
        Platform linuxLike = platform();
        linuxLike.accessibility = std::make_shared<NoAccessibility>();
        linuxLike.workspace = std::make_shared<NoWorkspace>();
        linuxLike.events = std::make_shared<NoEventPoster>();
        handlers = makeActionHandlers(linuxLike, timings);
        start();
        manager->setUnrestrictedMode(true);
    }
};

TEST_F(LinuxForNow, EachFamilyAnswersItsOwnFailureRule) {
    const auto notGranted = errorResult("Accessibility permission not granted");
    EXPECT_EQ(request("ax.read_ui", {{"app", "Mail"}}), notGranted);
    EXPECT_EQ(request("ax.click", {{"app", "Mail"}}), notGranted);
    // No settings page was opened, so none is announced.
    EXPECT_EQ(request("ax.list_windows"), notGranted);
    // Input reports success whatever became of its events.
    EXPECT_EQ(
        request("input.key_combo", {{"combo", "cmd+c"}}),
        (DynamicMap{{"status", "pressed"}, {"key", "c"}, {"modifiers", DynamicArray{"cmd"}}}));
    EXPECT_EQ(request("input.scroll"), (DynamicMap{{"status", "scrolled"}, {"dx", 0}, {"dy", -3}}));
    // No application can be seen.
    EXPECT_EQ(request("shell.session_type_to", {{"app", "Terminal"}, {"text", "ls"}}),
              errorResult("App not running: Terminal"));
    EXPECT_EQ(request("shell.session_focus_terminal"), errorResult("VS Code is not running"));
}

}  // namespace
}  // namespace daridu::test
