#include <gtest/gtest.h>

#include <cmath>

#include "actions/automation/InputBridge.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "support/DesktopEvents.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

class Input : public ::testing::Test {
  protected:
    std::vector<InputEvent> events() const { return desktop.events->events(); }
    std::vector<long> times() const { return millisecondsAfterFirst(desktop.events->posted()); }

    sim::SimDesktop desktop;
    Timings timings;
    std::stop_source agentStop;
    InputBridge input{desktop.events, desktop.clock, timings, agentStop.get_token()};
};

TEST(InputTimings, DefaultsAreTheDocumentedPauses) {
    const Timings t;
    EXPECT_EQ(t.inputClickPause, 50ms);
    EXPECT_EQ(t.inputDragHold, 100ms);
    EXPECT_EQ(t.inputDragStep, 20ms);
    EXPECT_EQ(t.inputTypePause, 20ms);
    EXPECT_EQ(t.inputKeyHold, 50ms);
}

// --- keys ---

TEST(KeyTable, EveryNameHasItsVirtualKeyCodeInAnyCase) {
    const std::pair<const char*, int> table[] = {
        {"return", 36},    {"enter", 36},     {"tab", 48},  {"space", 49}, {"delete", 51},
        {"backspace", 51}, {"escape", 53},    {"esc", 53},  {"home", 115}, {"end", 119},
        {"pageup", 116},   {"pagedown", 121}, {"up", 126},  {"down", 125}, {"left", 123},
        {"right", 124},    {"f1", 122},       {"f2", 120},  {"f3", 99},    {"f4", 118},
        {"f5", 96},        {"f6", 97},        {"f7", 98},   {"f8", 100},   {"f9", 101},
        {"f10", 109},      {"f11", 103},      {"f12", 111}, {"0", 29},     {"1", 18},
        {"2", 19},         {"3", 20},         {"4", 21},    {"5", 23},     {"6", 22},
        {"7", 26},         {"8", 28},         {"9", 25},    {"a", 0},      {"b", 11},
        {"c", 8},          {"d", 2},          {"e", 14},    {"f", 3},      {"g", 5},
        {"h", 4},          {"i", 34},         {"j", 38},    {"k", 40},     {"l", 37},
        {"m", 46},         {"n", 45},         {"o", 31},    {"p", 35},     {"q", 12},
        {"r", 15},         {"s", 1},          {"t", 17},    {"u", 32},     {"v", 9},
        {"w", 13},         {"x", 7},          {"y", 16},    {"z", 6},
    };
    for (const auto& [name, code] : table) {
        EXPECT_EQ(InputBridge::keyCodeFor(name), code) << name;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(InputBridge::keyCodeFor(upper), code) << upper;
    }
    for (const char* unknown : {"", "f13", "cmd", "kp_enter", " a", "return ", "\xC3\xA9"})
        EXPECT_EQ(InputBridge::keyCodeFor(unknown), std::nullopt) << unknown;
}

constexpr std::uint64_t kCmd = modifier::kCommand;
constexpr std::uint64_t kShift = modifier::kShift;
constexpr std::uint64_t kAlt = modifier::kOption;
constexpr std::uint64_t kCtrl = modifier::kControl;

const std::string kUnknownTail =
    ". Supported: return, tab, escape, space, delete, up, down, left, right, f1-f12, a-z, 0-9";

// One key press through "input.key_press" or "input.key_combo": the reply, and when it pressed,
// the key code and flags of the press.
struct KeyCase {
    const char* label;
    const char* action;  // "press" or "combo"
    ActionParams params;
    DynamicValue reply;
    int code = -1;  // -1: nothing is posted
    std::uint64_t flags = 0;
};

class KeyPresses : public Input, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyPresses, PressTheKeyWithItsModifiersAndReply) {
    const auto& c = GetParam();
    const auto reply =
        std::string_view(c.action) == "press" ? input.keyPress(c.params) : input.keyCombo(c.params);
    EXPECT_EQ(reply, c.reply) << c.label;
    if (c.code < 0) {
        EXPECT_TRUE(events().empty()) << c.label;
        return;
    }
    const auto code = static_cast<std::uint16_t>(c.code);
    EXPECT_EQ(events(), (std::vector<InputEvent>{keyDown(code, c.flags), keyUp(code, c.flags)}))
        << c.label;
    EXPECT_EQ(times(), (std::vector<long>{0, 50})) << c.label;
}

DynamicValue pressed(const char* key, DynamicArray modifiers = {}) {
    return DynamicMap{{"status", "pressed"}, {"key", key}, {"modifiers", std::move(modifiers)}};
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPresses,
    ::testing::Values(
        KeyCase{"plain key", "press", {{"key", "tab"}}, pressed("tab"), 48},
        KeyCase{"F5 in capitals", "press", {{"key", "F5"}}, pressed("F5"), 96},
        KeyCase{"enter is Return", "press", {{"key", "enter"}}, pressed("enter"), 36},
        KeyCase{
            "modifiers by every name",
            "press",
            {{"key", "a"}, {"modifiers", DynamicArray{"Command", "shift", "OPTION", "control"}}},
            pressed("a", {"Command", "shift", "OPTION", "control"}),
            0,
            kCmd | kShift | kAlt | kCtrl},
        KeyCase{"short modifier names",
                "press",
                {{"key", "c"}, {"modifiers", DynamicArray{"cmd", "alt", "ctrl"}}},
                pressed("c", {"cmd", "alt", "ctrl"}),
                8,
                kCmd | kAlt | kCtrl},
        KeyCase{"unknown modifier ignored, repeated in the reply",
                "press",
                {{"key", "v"}, {"modifiers", DynamicArray{"cmd", "hyper", "cmd"}}},
                pressed("v", {"cmd", "hyper", "cmd"}),
                9,
                kCmd},
        KeyCase{"modifiers not all texts count as missing",
                "press",
                {{"key", "v"}, {"modifiers", DynamicArray{"cmd", 3}}},
                pressed("v"),
                9},
        KeyCase{"modifiers not an array count as missing",
                "press",
                {{"key", "v"}, {"modifiers", "cmd"}},
                pressed("v"),
                9},
        KeyCase{"unknown key",
                "press",
                {{"key", "Hyper"}},
                errorResult("Unknown key: Hyper" + kUnknownTail)},
        KeyCase{"key missing",
                "press",
                {{"key", 5}},
                errorResult("key required (e.g. 'return', 'tab', 'escape', 'space', 'delete', "
                            "'up', 'down', 'left', 'right')")},
        KeyCase{"combo in capitals is lowercased",
                "combo",
                {{"combo", "CMD+Shift+A"}},
                pressed("a", {"cmd", "shift"}),
                0,
                kCmd | kShift},
        KeyCase{"combo of one key", "combo", {{"combo", "Escape"}}, pressed("escape"), 53},
        KeyCase{"empty parts dropped",
                "combo",
                {{"combo", "+ctrl++`+f2+"}},
                pressed("f2", {"ctrl", "`"}),
                120,
                kCtrl},
        KeyCase{"combo ending in two plus signs ends in cmd",
                "combo",
                {{"combo", "cmd++"}},
                errorResult("Unknown key: cmd" + kUnknownTail)},
        KeyCase{
            "a single plus sign", "combo", {{"combo", "+"}}, errorResult("Invalid combo format")},
        KeyCase{"empty combo", "combo", {{"combo", ""}}, errorResult("Invalid combo format")},
        KeyCase{"combo missing",
                "combo",
                {{"combo", DynamicArray{"cmd", "c"}}},
                errorResult("combo required (e.g. 'cmd+c', 'cmd+shift+a')")}));

// --- mouse ---

TEST_F(Input, MoveGoesToTheExactPointAndRepliesWithIntegersCutTowardZero) {
    EXPECT_EQ(input.mouseMove({{"x", 100.7}, {"y", -3.9}}),
              (DynamicMap{{"status", "moved"}, {"x", 100}, {"y", -3}}));
    EXPECT_EQ(events(), (std::vector<InputEvent>{mouse(MouseEventType::Moved, 100.7, -3.9)}));
    EXPECT_EQ(desktop.events->posted()[0].tap, EventTap::Hid);
    EXPECT_TRUE(desktop.clock->sleeps().empty());
}

TEST_F(Input, TwoClicksAreTwoSingleClicksAHundredMillisecondsApart) {
    EXPECT_EQ(input.mouseClick({{"x", 10}, {"y", 20}, {"clicks", 2}}),
              (DynamicMap{{"status", "clicked"}, {"x", 10}, {"y", 20}, {"clicks", 2}}));
    using T = MouseEventType;
    EXPECT_EQ(events(),
              (std::vector<InputEvent>{mouse(T::LeftDown, 10, 20), mouse(T::LeftUp, 10, 20),
                                       mouse(T::LeftDown, 10, 20), mouse(T::LeftUp, 10, 20)}));
    EXPECT_EQ(times(), (std::vector<long>{0, 50, 100, 150}));
    EXPECT_EQ(desktop.clock->sleeps().size(), 4u);
}

TEST_F(Input, OnlyTheExactWordRightSelectsTheRightButton) {
    using T = MouseEventType;
    const std::pair<DynamicValue, std::vector<InputEvent>> cases[] = {
        {"right", {mouse(T::RightDown, 1, 2, kRightButton), mouse(T::RightUp, 1, 2, kRightButton)}},
        {"Right", {mouse(T::LeftDown, 1, 2), mouse(T::LeftUp, 1, 2)}},
        {"middle", {mouse(T::LeftDown, 1, 2), mouse(T::LeftUp, 1, 2)}},
        {DynamicValue(), {mouse(T::LeftDown, 1, 2), mouse(T::LeftUp, 1, 2)}},
    };
    for (const auto& [button, expected] : cases) {
        sim::SimDesktop fresh;
        InputBridge bridge(fresh.events, fresh.clock, timings);
        ActionParams params{{"x", 1}, {"y", 2}};
        if (!button.isNull()) params = ActionParams{{"x", 1}, {"y", 2}, {"button", button}};
        EXPECT_EQ(bridge.mouseClick(params),
                  (DynamicMap{{"status", "clicked"}, {"x", 1}, {"y", 2}, {"clicks", 1}}));
        EXPECT_EQ(fresh.events->events(), expected);
    }
}

TEST_F(Input, ZeroOrNegativeClickCountsPostNothingAndAreRepeated) {
    for (const std::int64_t clicks : std::vector<std::int64_t>{0, -1, -1'000'000'000'000}) {
        EXPECT_EQ(input.mouseClick({{"x", 5}, {"y", 5}, {"clicks", clicks}}),
                  (DynamicMap{{"status", "clicked"}, {"x", 5}, {"y", 5}, {"clicks", clicks}}));
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(Input, AHugeClickCountStopsWhenTheRequestsTimeIsUp) {
    timings.requestTimeout = 1s;
    InputBridge bridge(desktop.events, desktop.clock, timings);
    EXPECT_EQ(
        bridge.mouseClick({{"x", 5}, {"y", 5}, {"clicks", 1'000'000'000}}),
        errorResult("Clicking stopped after 10 of 1000000000 clicks: the request's time is up"));
    EXPECT_EQ(events().size(), 20u);  // every press released
}

TEST_F(Input, DragPressesMovesInTenStepsAndReleasesOnTheTarget) {
    EXPECT_EQ(
        input.mouseDrag({{"from_x", 0}, {"from_y", 100}, {"to_x", 50.9}, {"to_y", 0}}),
        (DynamicMap{
            {"status", "dragged"}, {"from", DynamicArray{0, 100}}, {"to", DynamicArray{50, 0}}}));
    std::vector<InputEvent> expected{mouse(MouseEventType::LeftDown, 0, 100)};
    for (int i = 1; i <= 10; ++i)
        expected.push_back(mouse(MouseEventType::LeftDragged, 0 + (50.9 - 0) * i / 10,
                                 100 + (0.0 - 100) * i / 10));
    expected.push_back(mouse(MouseEventType::LeftUp, 50.9, 0));
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(times(),
              (std::vector<long>{0, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300}));
}

struct CoordinateCase {
    const char* label;
    ActionParams params;
    DynamicValue move, drag;
};

TEST_F(Input, MissingOrUnusableCoordinatesAnswerWithoutPosting) {
    const auto required = errorResult("x and y coordinates required");
    const auto outOfRange =
        errorResult("x and y coordinates out of range (they must fit a 64-bit integer)");
    const auto dragRequired = errorResult("from_x, from_y, to_x, to_y required");
    const auto dragOutOfRange =
        errorResult("from_x, from_y, to_x, to_y out of range (they must fit a 64-bit integer)");
    const CoordinateCase cases[] = {
        {"none", {}, required, dragRequired},
        {"y missing",
         {{"x", 1}, {"from_x", 1}, {"from_y", 1}, {"to_x", 1}},
         required,
         dragRequired},
        {"text",
         {{"x", "1"}, {"y", 1}, {"from_x", "1"}, {"from_y", 1}, {"to_x", 1}, {"to_y", 1}},
         required,
         dragRequired},
        {"beyond 64 bits",
         {{"x", 1e19}, {"y", 0}, {"from_x", 0}, {"from_y", -1e300}, {"to_x", 0}, {"to_y", 0}},
         outOfRange,
         dragOutOfRange},
        {"infinite",
         {{"x", 0},
          {"y", HUGE_VAL},
          {"from_x", 0},
          {"from_y", 0},
          {"to_x", -HUGE_VAL},
          {"to_y", 0}},
         outOfRange,
         dragOutOfRange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(input.mouseMove(c.params), c.move) << c.label;
        EXPECT_EQ(input.mouseClick(c.params), c.move) << c.label;
        EXPECT_EQ(input.mouseDrag(c.params), c.drag) << c.label;
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(Input, LargeButRepresentableCoordinatesArePostedAsGiven) {
    EXPECT_EQ(input.mouseMove({{"x", 1e18}, {"y", true}}),
              (DynamicMap{
                  {"status", "moved"}, {"x", std::int64_t{1'000'000'000'000'000'000}}, {"y", 1}}));
    EXPECT_EQ(events(), (std::vector<InputEvent>{mouse(MouseEventType::Moved, 1e18, 1)}));
}

// --- typing ---

TEST_F(Input, TypesEachUserPerceivedCharacterAsOneEventTwentyMillisecondsApart) {
    // e + combining acute, a family emoji joined by ZWJs, a flag, a line feed.
    const std::string text =
        "e\xCC\x81"
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"
        "\n";
    EXPECT_EQ(input.keyType({{"text", text}}), (DynamicMap{{"status", "typed"}, {"length", 4}}));
    EXPECT_EQ(events(),
              (std::vector<InputEvent>{typedDown(u"e\u0301"), typedUp(),
                                       typedDown(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                                       typedUp(), typedDown(u"\U0001F1EF\U0001F1F5"), typedUp(),
                                       typedDown(u"\n"), typedUp()}));
    EXPECT_EQ(times(), (std::vector<long>{0, 0, 20, 20, 40, 40, 60, 60}));
    EXPECT_EQ(desktop.clock->sleeps(), (std::vector<Clock::Duration>(4, 20ms)));
}

TEST_F(Input, EmptyTextPostsNothing) {
    EXPECT_EQ(input.keyType({{"text", ""}}), (DynamicMap{{"status", "typed"}, {"length", 0}}));
    EXPECT_EQ(input.keyType({{"text", 42}}), errorResult("text required"));
    EXPECT_TRUE(events().empty());
}

// Ten megabytes at 20 ms a character would take days: typing ends with the request's time.
TEST_F(Input, TenMegabytesStopWhenTheRequestsTimeIsUp) {
    const std::string text(10 * 1024 * 1024, 'x');
    EXPECT_EQ(input.keyType({{"text", text}}),
              errorResult("Typing stopped after 1500 of 10485760 characters: the request's time "
                          "is up"));
    EXPECT_EQ(events().size(), 3000u);
    EXPECT_EQ(desktop.clock->now() - Clock::TimePoint{}, 30s);
}

TEST_F(Input, TypingStopsAtOnceWhenTheAgentEnds) {
    agentStop.request_stop();
    EXPECT_EQ(input.keyType({{"text", "abc"}}),
              errorResult("Typing stopped after 0 of 3 characters: the request's time is up"));
    EXPECT_TRUE(events().empty());
}

TEST_F(Input, TypingStopsWhenItsRequestIsWithdrawn) {
    std::stop_source answered;  // the request's time-out answer has gone
    answered.request_stop();
    ActionParams params{{"text", "abc"}};
    params.setStopToken(answered.get_token());
    EXPECT_EQ(input.keyType(params),
              errorResult("Typing stopped after 0 of 3 characters: the request's time is up"));
    EXPECT_TRUE(events().empty());
}

TEST_F(Input, EventsTheSystemRefusesStillReportSuccess) {
    desktop.events->refuse = true;
    EXPECT_EQ(input.keyType({{"text", "ab"}}), (DynamicMap{{"status", "typed"}, {"length", 2}}));
    EXPECT_EQ(input.keyCombo({{"combo", "cmd+q"}}), pressed("q", {"cmd"}));
    EXPECT_EQ(input.mouseClick({{"x", 1}, {"y", 1}}),
              (DynamicMap{{"status", "clicked"}, {"x", 1}, {"y", 1}, {"clicks", 1}}));
    EXPECT_TRUE(events().empty());
}

// --- scrolling ---

struct ScrollCase {
    const char* label;
    ActionParams params;
    DynamicValue reply;
    std::optional<ScrollEvent> event;
};

class Scrolling : public Input, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, PostsOnePixelWheelEventAtTheSessionLevel) {
    const auto& c = GetParam();
    EXPECT_EQ(input.scroll(c.params), c.reply) << c.label;
    const auto posted = desktop.events->posted();
    if (!c.event) {
        EXPECT_TRUE(posted.empty()) << c.label;
        return;
    }
    ASSERT_EQ(posted.size(), 1u) << c.label;
    EXPECT_EQ(posted[0].event, InputEvent(*c.event)) << c.label;
    EXPECT_EQ(posted[0].tap, EventTap::Session) << c.label;
}

DynamicValue scrolled(std::int64_t dx, std::int64_t dy) {
    return DynamicMap{{"status", "scrolled"}, {"dx", dx}, {"dy", dy}};
}

const auto kScrollOutOfRange =
    errorResult("dx and dy out of range (they must lie within -2147483648 to 2147483647)");

INSTANTIATE_TEST_SUITE_P(
    Deltas, Scrolling,
    ::testing::Values(
        ScrollCase{"defaults", {}, scrolled(0, -3), ScrollEvent{-3, 0}},
        ScrollCase{"amount", {{"amount", 5}}, scrolled(0, 5), ScrollEvent{5, 0}},
        ScrollCase{
            "dy before amount", {{"dy", 2}, {"amount", 5}}, scrolled(0, 2), ScrollEvent{2, 0}},
        ScrollCase{
            "dx is the second wheel", {{"dx", 7}, {"dy", -1}}, scrolled(7, -1), ScrollEvent{-1, 7}},
        ScrollCase{"fractions count as missing",
                   {{"dx", 1.5}, {"dy", 2.5}, {"amount", 4}},
                   scrolled(0, 4),
                   ScrollEvent{4, 0}},
        ScrollCase{"the 32-bit ends",
                   {{"dx", std::int64_t{-2147483648}}, {"dy", std::int64_t{2147483647}}},
                   scrolled(-2147483648, 2147483647),
                   ScrollEvent{2147483647, -2147483647 - 1}},
        ScrollCase{"dy beyond 32 bits",
                   {{"dy", std::int64_t{2147483648}}},
                   kScrollOutOfRange,
                   std::nullopt},
        ScrollCase{"amount beyond 32 bits",
                   {{"amount", std::int64_t{-4'000'000'000}}},
                   kScrollOutOfRange,
                   std::nullopt},
        ScrollCase{"dx beyond 32 bits",
                   {{"dx", std::int64_t{1} << 40}},
                   kScrollOutOfRange,
                   std::nullopt}));

}  // namespace
}  // namespace daridu::test
