// The five Accessibility actions against the test application on a real accessibility bus.

#include <string>
#include <vector>

#include "atspi/AtspiFixture.hpp"
#include "base/Json.hpp"

namespace daridu::test {
namespace {

using Ms = std::chrono::milliseconds;

std::string json(const DynamicValue& value) {
    return encodeJson(value).value_or("<not JSON>");
}

DynamicMap entry(std::string role, std::int64_t depth, std::string title,
                 std::string description = {}) {
    DynamicMap map{{"role", std::move(role)}, {"depth", depth}};
    if (!title.empty()) map.set("title", std::move(title));
    if (!description.empty()) map.set("description", std::move(description));
    return map;
}

class AtspiActions : public AtspiFixture {};

// The focused window of known controls, with the default depth: the group without text is left
// out and its buttons are one level deeper; the 1,000-character field shows its first 200.
TEST_F(AtspiActions, ReadsTheFocusedWindowOfKnownControls) {
    DARIDU_REQUIRE_ATSPI();
    DynamicMap notes = entry("AXTextField", 1, "Long Notes");
    notes.set("value", std::string(200, 'a'));
    const DynamicArray expected{entry("AXWindow", 0, "Controls"),
                                entry("AXButton", 1, "Save Draft", "Keeps the message for later"),
                                entry("AXButton", 1, "Send Message", "Delivers it now"),
                                entry("AXStaticText", 1, "Subject line"),
                                notes,
                                entry("AXTextField", 1, "Recipient"),
                                entry("AXButton", 2, "Alpha"),
                                entry("AXButton", 2, "Beta")};
    const auto result = bridge().readUI(ActionParams{{"app", "axcontrols"}});
    EXPECT_EQ(result, (DynamicMap{{"elements", expected},
                                  {"count", static_cast<std::int64_t>(expected.size())},
                                  {"app", "axcontrols"}}))
        << json(result);
}

TEST_F(AtspiActions, DepthBoundsTheReading) {
    DARIDU_REQUIRE_ATSPI();
    struct Case {
        std::int64_t depth;
        std::int64_t count;
    };
    for (const auto& c : {Case{0, 0}, Case{-1, 0}, Case{1, 1}, Case{2, 6}, Case{8, 8}}) {
        const auto result =
            bridge().readUI(ActionParams{{"app", "AxControls"}, {"depth", c.depth}});
        const auto* count = result.asMap() ? result.asMap()->find("count") : nullptr;
        ASSERT_TRUE(count) << json(result);
        EXPECT_EQ(*count, DynamicValue(c.count)) << "depth " << c.depth << ": " << json(result);
    }
}

// 500 buttons: exactly 200 entries, the window and then the first 199 buttons in order.
TEST_F(AtspiActions, AWindowOfFiveHundredControlsGivesTheFirst200) {
    DARIDU_REQUIRE_ATSPI();
    const auto result = bridge().readUI(ActionParams{{"app", "AxBig"}, {"depth", 10}});
    ASSERT_TRUE(result.asMap()) << json(result);
    const auto* elements = result.asMap()->find("elements")->asArray();
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 200u);
    EXPECT_EQ((*elements)[0], entry("AXWindow", 0, "Big"));
    for (std::size_t i = 1; i < elements->size(); ++i)
        EXPECT_EQ((*elements)[i], entry("AXButton", 2, "Item " + std::to_string(i))) << i;
    EXPECT_EQ(*result.asMap()->find("count"), DynamicValue(std::int64_t{200}));
}

TEST_F(AtspiActions, ListsWindowsWithTheSubstringFilter) {
    DARIDU_REQUIRE_ATSPI();
    struct Case {
        const char* filter;
        std::vector<std::string> titles;  // in the application's order
    };
    for (const auto& c : {Case{"xcontr", {"Second", "Controls"}}, Case{"AXBIG", {"Big"}},
                          Case{"nothing like it", {}}}) {
        const auto result = bridge().listWindows(ActionParams{{"app", c.filter}});
        ASSERT_TRUE(result.asMap()) << json(result);
        const auto* windows = result.asMap()->find("windows")->asArray();
        ASSERT_TRUE(windows);
        std::vector<std::string> titles;
        std::int64_t index = 0;
        for (const auto& window : *windows) {
            const auto& map = *window.asMap();
            titles.push_back(*map.find("title")->asString());
            EXPECT_EQ(*map.find("index"), DynamicValue(index++)) << json(window);
            EXPECT_GT(*map.find("width")->asInteger(), 0) << json(window);
            EXPECT_GT(*map.find("height")->asInteger(), 0) << json(window);
            EXPECT_GT(*map.find("pid")->asInteger(), 0) << json(window);
        }
        // Two windows of one application: the order is the toolkit's, so compare as a set.
        std::sort(titles.begin(), titles.end());
        auto wanted = c.titles;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(titles, wanted) << c.filter << ": " << json(result);
        EXPECT_EQ(*result.asMap()->find("count"),
                  DynamicValue(static_cast<std::int64_t>(c.titles.size())));
    }
    // Without a filter every application's windows are listed.
    const auto all = bridge().listWindows(ActionParams{});
    EXPECT_GE(*all.asMap()->find("count")->asInteger(), 3) << json(all);
}

TEST_F(AtspiActions, FocusAnswersFocusedForAnyIndexOfARunningApplication) {
    DARIDU_REQUIRE_ATSPI();
    for (const std::int64_t index : {0, 1, 5, -1})
        EXPECT_EQ(bridge().focusWindow(ActionParams{{"app", "AxControls"}, {"index", index}}),
                  (DynamicMap{{"status", "focused"}, {"app", "AxControls"}}))
            << index;
    // The whole name is needed.
    EXPECT_EQ(bridge().focusWindow(ActionParams{{"app", "AxContr"}}),
              errorResult("App not running: AxContr"));
}

TEST_F(AtspiActions, ClicksByTitleOrDescriptionAndTheAppSeesIt) {
    DARIDU_REQUIRE_ATSPI();
    struct Case {
        ActionParams params;
        const char* seen;
    };
    const std::vector<Case> cases = {
        {ActionParams{{"app", "AxControls"}, {"title", "alpha"}}, "clicked Alpha"},
        {ActionParams{{"app", "AxControls"}, {"description", "DELIVERS"}}, "clicked Send Message"},
        {ActionParams{{"app", "AxControls"}}, "clicked Save Draft"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bridge().clickUI(c.params), (DynamicMap{{"status", "clicked"}})) << c.seen;
        EXPECT_TRUE(controls().waitForLine(c.seen, Ms(10000))) << c.seen;
    }
}

TEST_F(AtspiActions, ClickOfNothingSaysWhatWasLookedFor) {
    DARIDU_REQUIRE_ATSPI();
    EXPECT_EQ(bridge().clickUI(ActionParams{{"app", "AxControls"}, {"description", "no such"}}),
              errorResult("Element not found with role=AXButton, title=nil, description=no such"));
    EXPECT_EQ(bridge().clickUI(
                  ActionParams{{"app", "AxControls"}, {"role", "AXCheckBox"}, {"title", "Alpha"}}),
              errorResult("Element not found with role=AXCheckBox, title=Alpha, description=nil"));
}

TEST_F(AtspiActions, SetValueChangesWhatTheApplicationHolds) {
    DARIDU_REQUIRE_ATSPI();
    EXPECT_EQ(bridge().setUIValue(ActionParams{
                  {"app", "AxControls"}, {"title", "recip"}, {"value", "ada@example.org"}}),
              (DynamicMap{{"status", "value_set"}}));
    EXPECT_TRUE(controls().waitForLine("recipient ada@example.org", Ms(10000)));
    // A later reading shows the new value.
    const auto read = bridge().readUI(ActionParams{{"app", "AxControls"}});
    EXPECT_NE(json(read).find(R"("title":"Recipient","value":"ada@example.org")"),
              std::string::npos)
        << json(read);
    EXPECT_EQ(bridge().setUIValue(
                  ActionParams{{"app", "AxControls"}, {"title", "no field"}, {"value", "x"}}),
              errorResult("Element not found"));
}

TEST_F(AtspiActions, UnknownApplicationsAreNotRunning) {
    DARIDU_REQUIRE_ATSPI();
    EXPECT_EQ(bridge().readUI(ActionParams{{"app", "Mail"}}), errorResult("App not running: Mail"));
    EXPECT_EQ(bridge().clickUI(ActionParams{{"app", "AxCont"}}),
              errorResult("App not running: AxCont"));
}

}  // namespace
}  // namespace daridu::test
