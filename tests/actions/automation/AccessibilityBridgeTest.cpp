#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actions/automation/AccessibilityBridge.hpp"
#include "base/Json.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu::test {
namespace {

using sim::AXRow;
using sim::SimAXApplication;
using Call = sim::SimAccessibility::Call;

constexpr std::int64_t kSafari = 20;

std::string json(const DynamicValue& value) {
    return encodeJson(value).value_or("<not JSON>");
}

// A browser window with a toolbar and some content, and a second, untitled window.
SimAXApplication browser() {
    return {{
        {.level = 0,
         .role = "AXWindow",
         .title = "Apple",
         .position = AXPoint{-1280.6, 25.2},
         .size = AXSize{1280.9, 800}},
        {.level = 1, .role = "AXToolbar"},
        {.level = 2, .role = "AXButton", .description = "Back"},
        {.level = 2, .role = "AXButton", .title = "Reload"},
        {.level = 2, .role = "AXImage"},
        {.level = 2, .role = "AXTextField", .value = "apple.com"},
        {.level = 2,
         .role = "AXButton",
         .title = "Stop",
         .refuseActions = true,
         .refuseWrite = true},
        {.level = 1, .role = "AXGroup", .title = "Content"},
        {.level = 2},  // no role: left out, its children still read
        {.level = 3, .role = "AXStaticText", .value = "Hello"},
        {.level = 2, .role = "AXCheckBox", .numericValue = true},
        {.level = 0, .role = "AXWindow"},
    }};
}

class Ax : public ::testing::Test {
  protected:
    Ax() {
        desktop.accessibility->trusted = true;
        desktop.workspace->setApplications({{"Finder", 10},
                                            {"Safari", kSafari},
                                            {"Safari Helper", 21, false},
                                            {std::nullopt, 30},
                                            {"Mail", 40}});
        desktop.accessibility->setApplication(kSafari, browser());
        desktop.accessibility->setApplication(
            21, {{{.level = 0, .role = "AXWindow", .title = "Helper window"}}});
        desktop.accessibility->setApplication(30, {{{.level = 0,
                                                     .role = "AXWindow",
                                                     .title = "Panel",
                                                     .position = AXPoint{10, 20},
                                                     .size = AXSize{30, 40}}}});
    }
    std::vector<Call> calls() const { return desktop.accessibility->calls(); }

    sim::SimDesktop desktop;
    AccessibilityBridge ax{desktop.accessibility, desktop.workspace};
};

DynamicMap entry(const char* role, int depth, DynamicMap texts = {}) {
    DynamicMap out{{"role", role}, {"depth", depth}};
    for (const auto& [key, value] : texts) out.set(key, value);
    return out;
}

DynamicValue reading(DynamicArray elements, const char* app = "Safari") {
    const auto count = static_cast<std::int64_t>(elements.size());
    return DynamicMap{{"elements", std::move(elements)}, {"count", count}, {"app", app}};
}

// --- reading ---

TEST_F(Ax, ReadsTheFocusedWindowDepthFirstLeavingOutTextlessContainers) {
    const DynamicArray depth3 = {entry("AXWindow", 0, {{"title", "Apple"}}),
                                 entry("AXButton", 2, {{"description", "Back"}}),
                                 entry("AXButton", 2, {{"title", "Reload"}}),
                                 entry("AXImage", 2),
                                 entry("AXTextField", 2, {{"value", "apple.com"}}),
                                 entry("AXButton", 2, {{"title", "Stop"}}),
                                 entry("AXGroup", 1, {{"title", "Content"}}),
                                 entry("AXCheckBox", 2)};
    const auto result = ax.readUI({{"app", "Safari"}});
    EXPECT_EQ(result, reading(depth3)) << json(result);

    DynamicArray deeper = depth3;
    deeper.insert(deeper.begin() + 7, entry("AXStaticText", 3, {{"value", "Hello"}}));
    EXPECT_EQ(ax.readUI({{"app", "Safari"}, {"depth", 4}}), reading(deeper));
    EXPECT_EQ(ax.readUI({{"app", "Safari"}, {"depth", 1'000'000'000}}), reading(deeper));
}

TEST_F(Ax, DepthOneReadsOnlyTheStartingElementAndZeroOrLessNothing) {
    EXPECT_EQ(ax.readUI({{"app", "safari"}, {"depth", 1}}),
              reading({entry("AXWindow", 0, {{"title", "Apple"}})}, "safari"));
    for (const std::int64_t depth : {0L, -1L, std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(ax.readUI({{"app", "Safari"}, {"depth", depth}}), reading({})) << depth;
    // A depth that is not an integer counts as missing: the default 3.
    EXPECT_EQ(ax.readUI({{"app", "Safari"}, {"depth", 2.5}}), ax.readUI({{"app", "Safari"}}));
}

TEST_F(Ax, WithoutAFocusedWindowTheApplicationIsTheStart) {
    auto app = browser();
    app.focusedWindow.reset();
    desktop.accessibility->setApplication(kSafari, app);
    // The application element itself has no text; its windows are one level down.
    EXPECT_EQ(ax.readUI({{"app", "Safari"}, {"depth", 2}}),
              reading({entry("AXWindow", 1, {{"title", "Apple"}})}));
}

TEST_F(Ax, AReadingHoldsAtMostTwoHundredEntriesInDocumentOrder) {
    SimAXApplication wide;
    wide.rows.push_back({.level = 0, .role = "AXWindow"});
    for (int i = 0; i < 500; ++i)
        wide.rows.push_back({.level = 1, .role = "AXButton", .title = "B" + std::to_string(i)});
    desktop.accessibility->setApplication(kSafari, wide);
    const auto result = ax.readUI({{"app", "Safari"}, {"depth", 5}});
    const auto& elements = *result.asMap()->find("elements")->asArray();
    ASSERT_EQ(elements.size(), 200u);
    EXPECT_EQ(*result.asMap()->find("count"), DynamicValue(200));
    for (std::size_t i = 0; i < elements.size(); ++i)
        EXPECT_EQ(elements[i],
                  DynamicValue(entry("AXButton", 1, {{"title", "B" + std::to_string(i)}})));
}

TEST_F(Ax, ValuesAreCutToTheirFirstTwoHundredCharacters) {
    std::string long_value;
    for (int i = 0; i < 1000; ++i) long_value += "\xC3\xA9";  // é, two bytes each
    desktop.accessibility->setApplication(
        kSafari, {{{.level = 0, .role = "AXTextArea", .value = long_value}}});
    const auto result = ax.readUI({{"app", "Safari"}});
    EXPECT_EQ(result, reading({entry("AXTextArea", 0, {{"value", long_value.substr(0, 400)}})}));
}

// An application whose tree holds itself must not keep a reading going forever.
TEST_F(Ax, ATreeThatHoldsItselfEndsTheWalk) {
    desktop.accessibility->setApplication(kSafari,
                                          {{{.level = 0, .role = "AXWindow"}, {.level = 1}}});
    desktop.accessibility->addChild(kSafari, 1, 1);  // an unnamed group inside itself
    EXPECT_EQ(ax.readUI({{"app", "Safari"}, {"depth", 1'000'000'000}}), reading({}));
    EXPECT_LT(desktop.accessibility->attributeReads(), 60'000u);

    desktop.accessibility->setApplication(
        kSafari, {{{.level = 0, .role = "AXWindow"}, {.level = 1, .role = "AXButton"}}});
    desktop.accessibility->addChild(kSafari, 1, 1);  // a button inside itself
    const auto result = ax.readUI({{"app", "Safari"}, {"depth", 1'000'000'000}});
    EXPECT_EQ(*result.asMap()->find("count"), DynamicValue(200));
}

TEST_F(Ax, TheApplicationMustBeNamedWholeIgnoringCase) {
    EXPECT_EQ(ax.readUI({{"app", "Saf"}}), errorResult("App not running: Saf"));
    EXPECT_EQ(ax.readUI({{"app", ""}}), errorResult("App not running: "));
    EXPECT_EQ(ax.readUI({{"app", "SAFARI"}, {"depth", 1}}),
              reading({entry("AXWindow", 0, {{"title", "Apple"}})}, "SAFARI"));
    EXPECT_EQ(ax.readUI({}), errorResult("app name required"));
    EXPECT_EQ(ax.readUI({{"app", 7}}), errorResult("app name required"));
}

// --- windows ---

DynamicMap window(const char* app, const char* title, int index, std::int64_t pid, std::int64_t x,
                  std::int64_t y, std::int64_t width, std::int64_t height) {
    return DynamicMap{{"app", app}, {"title", title}, {"index", index}, {"pid", pid},
                      {"x", x},     {"y", y},         {"width", width}, {"height", height}};
}

DynamicValue windows(DynamicArray list) {
    const auto count = static_cast<std::int64_t>(list.size());
    return DynamicMap{{"windows", std::move(list)}, {"count", count}};
}

TEST_F(Ax, ListsTheWindowsOfRegularApplicationsWithTheirFrames) {
    const DynamicValue safari[] = {window("Safari", "Apple", 0, kSafari, -1280, 25, 1280, 800),
                                   window("Safari", "Untitled", 1, kSafari, 0, 0, 0, 0)};
    const auto all = ax.listWindows({});
    EXPECT_EQ(all,
              windows({safari[0], safari[1], window("Unknown", "Panel", 0, 30, 10, 20, 30, 40)}))
        << json(all);
    EXPECT_EQ(ax.listWindows({{"app", 5}}), all);  // not a text: no filter
    for (const char* filter : {"saf", "SAFARI", "fari"})
        EXPECT_EQ(ax.listWindows({{"app", filter}}), windows({safari[0], safari[1]})) << filter;
    EXPECT_EQ(ax.listWindows({{"app", "Helper"}}), windows({}));  // not a regular application
    EXPECT_EQ(ax.listWindows({{"app", "zzz"}}), windows({}));
}

TEST_F(Ax, OddFramesBecomeIntegersWithoutFailing) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    desktop.accessibility->setApplication(kSafari, {{{.level = 0,
                                                      .role = "AXWindow",
                                                      .title = "",
                                                      .position = AXPoint{kNaN, 1e300},
                                                      .size = AXSize{-1e300, -0.9}}}});
    EXPECT_EQ(ax.listWindows({{"app", "Safari"}}),
              windows({window("Safari", "", 0, kSafari, 0, std::numeric_limits<std::int64_t>::max(),
                              std::numeric_limits<std::int64_t>::min(), 0)}));
}

TEST_F(Ax, AnApplicationWhoseWindowsCannotBeReadIsSkipped) {
    auto app = browser();
    app.windowsReadable = false;
    desktop.accessibility->setApplication(kSafari, app);
    EXPECT_EQ(ax.listWindows({{"app", "Safari"}}), windows({}));
}

// --- focusing ---

TEST_F(Ax, FocusActivatesTheApplicationAndRaisesTheWindowAtTheIndex) {
    using ActivationCall = sim::SimWorkspace::ActivationCall;
    const std::pair<ActionParams, std::vector<Call>> cases[] = {
        {{{"app", "safari"}}, {{"AXRaise", "Apple", ""}}},
        {{{"app", "safari"}, {"index", 1}}, {{"AXRaise", "AXWindow", ""}}},
        {{{"app", "safari"}, {"index", 5}}, {}},
        {{{"app", "safari"}, {"index", -1}}, {}},
    };
    std::size_t done = 0;
    for (const auto& [params, expected] : cases) {
        EXPECT_EQ(ax.focusWindow(params), (DynamicMap{{"status", "focused"}, {"app", "safari"}}));
        ++done;
        EXPECT_EQ(desktop.workspace->activations().size(), done);
        EXPECT_EQ(desktop.workspace->activations().back(),
                  (ActivationCall{kSafari, Activation::Plain}));
        const auto made = calls();
        EXPECT_EQ(std::vector<Call>(made.begin() + (made.size() - expected.size()), made.end()),
                  expected);
    }
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(ax.focusWindow({{"app", "Saf"}}), errorResult("App not running: Saf"));
    EXPECT_EQ(ax.focusWindow({{"index", 0}}), errorResult("app name required"));
}

// --- finding, pressing and setting ---

struct SearchCase {
    const char* label;
    const char* action;  // "click" or "set"
    ActionParams params;
    DynamicValue reply;
    std::vector<Call> calls;
};

class AxSearch : public Ax, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(AxSearch, FindsTheFirstMatchInDocumentOrder) {
    const auto& c = GetParam();
    // Two applications with a button 7 and 8 levels below the window.
    for (const int levels : {7, 8}) {
        SimAXApplication deep;
        for (int level = 0; level < levels; ++level)
            deep.rows.push_back({.level = level, .role = "AXGroup"});
        deep.rows.push_back({.level = levels, .role = "AXButton", .title = "Deep"});
        desktop.accessibility->setApplication(43 + levels, deep);
    }
    desktop.workspace->setApplications(
        {{"Safari", kSafari}, {"Deep7", 50}, {"Deep8", 51}, {"Finder", 10}});

    const auto reply =
        std::string_view(c.action) == "click" ? ax.clickUI(c.params) : ax.setUIValue(c.params);
    EXPECT_EQ(reply, c.reply) << c.label << ": " << json(reply);
    EXPECT_EQ(calls(), c.calls) << c.label;
}

const DynamicValue kClicked = DynamicMap{{"status", "clicked"}};
const DynamicValue kValueSet = DynamicMap{{"status", "value_set"}};

INSTANTIATE_TEST_SUITE_P(
    ClickAndSet, AxSearch,
    ::testing::Values(
        SearchCase{
            "first button", "click", {{"app", "Safari"}}, kClicked, {{"AXPress", "Back", ""}}},
        SearchCase{"title in lower case",
                   "click",
                   {{"app", "Safari"}, {"title", "reload"}},
                   kClicked,
                   {{"AXPress", "Reload", ""}}},
        SearchCase{"title fragment in any case",
                   "click",
                   {{"app", "Safari"}, {"title", "eLoA"}},
                   kClicked,
                   {{"AXPress", "Reload", ""}}},
        SearchCase{"description",
                   "click",
                   {{"app", "Safari"}, {"description", "BACK"}},
                   kClicked,
                   {{"AXPress", "Back", ""}}},
        SearchCase{"description when the title does not match",
                   "click",
                   {{"app", "Safari"}, {"title", "zzz"}, {"description", "ack"}},
                   kClicked,
                   {{"AXPress", "Back", ""}}},
        SearchCase{"a title never matches a description",
                   "click",
                   {{"app", "Safari"}, {"title", "Back"}},
                   errorResult("Element not found with role=AXButton, title=Back, description=nil"),
                   {}},
        SearchCase{
            "description matching nothing",
            "click",
            {{"app", "Safari"}, {"description", "Forward"}},
            errorResult("Element not found with role=AXButton, title=nil, description=Forward"),
            {}},
        SearchCase{"role given",
                   "click",
                   {{"app", "Safari"}, {"role", "AXTextField"}},
                   kClicked,
                   {{"AXPress", "AXTextField", ""}}},
        SearchCase{"role compared exactly",
                   "click",
                   {{"app", "Safari"}, {"role", "axbutton"}},
                   errorResult("Element not found with role=axbutton, title=nil, description=nil"),
                   {}},
        SearchCase{"press refused",
                   "click",
                   {{"app", "Safari"}, {"title", "stop"}},
                   errorResult("Could not press element"),
                   {}},
        SearchCase{"seven levels down is found",
                   "click",
                   {{"app", "Deep7"}},
                   kClicked,
                   {{"AXPress", "Deep", ""}}},
        SearchCase{"eight levels down is beyond the search",
                   "click",
                   {{"app", "Deep8"}},
                   errorResult("Element not found with role=AXButton, title=nil, description=nil"),
                   {}},
        SearchCase{"whole name needed",
                   "click",
                   {{"app", "Saf"}},
                   errorResult("App not running: Saf"),
                   {}},
        SearchCase{"click without app",
                   "click",
                   {{"title", "Reload"}},
                   errorResult("app name required"),
                   {}},
        SearchCase{"first text field",
                   "set",
                   {{"app", "Safari"}, {"value", "hello"}},
                   kValueSet,
                   {{"AXValue", "AXTextField", "hello"}}},
        SearchCase{"role and title",
                   "set",
                   {{"app", "Safari"}, {"value", "x"}, {"role", "AXButton"}, {"title", "RELOAD"}},
                   kValueSet,
                   {{"AXValue", "Reload", "x"}}},
        SearchCase{
            "no description is used",
            "set",
            {{"app", "Safari"}, {"value", "x"}, {"role", "AXButton"}, {"description", "Rel"}},
            kValueSet,
            {{"AXValue", "Back", "x"}}},
        SearchCase{"set: nothing found",
                   "set",
                   {{"app", "Safari"}, {"value", "x"}, {"title", "nothing"}},
                   errorResult("Element not found"),
                   {}},
        SearchCase{"set: write refused",
                   "set",
                   {{"app", "Safari"}, {"value", "x"}, {"role", "AXButton"}, {"title", "Stop"}},
                   errorResult("Could not set value"),
                   {}},
        SearchCase{"set: value missing",
                   "set",
                   {{"app", "Safari"}},
                   errorResult("app and value required"),
                   {}},
        SearchCase{"set: value not a text",
                   "set",
                   {{"app", "Safari"}, {"value", 3}},
                   errorResult("app and value required"),
                   {}},
        SearchCase{
            "set: app missing", "set", {{"value", "x"}}, errorResult("app and value required"), {}},
        SearchCase{"set: app not running",
                   "set",
                   {{"app", "Notes"}, {"value", "x"}},
                   errorResult("App not running: Notes"),
                   {}}));

// --- trust ---

TEST_F(Ax, AnUntrustedAgentAnswersTheTrustMessageBeforeLookingAtParameters) {
    desktop.accessibility->trusted = false;
    const auto notGranted = errorResult("Accessibility permission not granted");
    EXPECT_EQ(ax.readUI({}), notGranted);
    EXPECT_EQ(ax.readUI({{"app", "Safari"}}), notGranted);
    EXPECT_EQ(ax.focusWindow({}), notGranted);
    EXPECT_EQ(ax.clickUI({}), notGranted);
    EXPECT_EQ(ax.setUIValue({}), notGranted);
    EXPECT_EQ(desktop.accessibility->settingsPagesOpened(), 0);
    EXPECT_EQ(ax.listWindows({}),
              errorResult("Accessibility permission needed. The settings page has been opened for "
                          "you. Toggle Tavrin Daridu on, then try again."));
    EXPECT_EQ(desktop.accessibility->settingsPagesOpened(), 1);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(desktop.workspace->activations().empty());
}

}  // namespace
}  // namespace daridu::test
