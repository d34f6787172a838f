/*
 * Tests CalendarBridge against a simulated event store and a fixed clock. It covers how listEvents
 * turns dates or day counts into the window it asks the store for, and that every list or create
 * asks for event access first. It also checks how events map to JSON and how createEvent checks
 * parameters and reports store failures. Tests set store fields such as eventAccess, storedEvents,
 * saveFailure and defaultCalendar before a call to steer the simulation. The fixture's windowFor
 * reads back the last window the store received.
 */
#include "actions/personal/CalendarBridge.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "actions/personal/PersonalFixture.hpp"
#include "platform/sim/SimEventStore.hpp"

namespace daridu::test {
namespace {

// store is declared before bridge, so it is built first and the bridge receives a live pointer.
struct CalendarFixture : ::testing::Test {
    std::shared_ptr<sim::SimEventStore> store = std::make_shared<sim::SimEventStore>();
    CalendarBridge bridge{store, fixedTime()};

    // The window the store was asked for, as date text.
    std::pair<std::string, std::string> windowFor(const ActionParams& params) {
        // The store's window count is compared before and after, so a call that never reached the
        // store yields an empty pair instead of an older window.
        const auto before = store->windows().size();
        const auto result = bridge.listEvents(params);
        EXPECT_TRUE(result.isArray()) << json(result);
        const auto windows = store->windows();
        if (windows.size() != before + 1) return {};
        return {formatIsoUtc(windows.back().first), formatIsoUtc(windows.back().second)};
    }
};

struct WindowCase {
    const char* name;
    ActionParams params;
    const char* start;
    const char* end;
};

// now: 2025-03-28T09:15:00Z = 10:15 in Berlin (CET); from 2025-03-30 Berlin is on CEST, so
// 10:15 there is 08:15Z.
TEST_F(CalendarFixture, WindowFromDatesOrDayCounts) {
    // The extreme counts check bounding and the clock's range.
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // By default the window runs from now to seven days ahead at the same Berlin wall time, so
    // crossing into summer time ends it at 08:15Z, not 09:15Z. Fractions, text counts, bare dates,
    // dates without Z or offset, fractional seconds and numeric dates are ignored and fall back to
    // defaults. A negative days_back of 3 starts the window three days ahead, at 10:15 summer
    // time, that is 08:15Z. An offset is subtracted: 01:00+01:00 becomes 00:00Z.
    const WindowCase cases[] = {
        {"defaults", {}, "2025-03-28T09:15:00Z", "2025-04-04T08:15:00Z"},
        {"days_back 3", {{"days_back", 3}}, "2025-03-25T09:15:00Z", "2025-04-04T08:15:00Z"},
        {"days_ahead 1", {{"days_ahead", 1}}, "2025-03-28T09:15:00Z", "2025-03-29T09:15:00Z"},
        {"whole double", {{"days_back", 3.0}}, "2025-03-25T09:15:00Z", "2025-04-04T08:15:00Z"},
        {"fraction", {{"days_back", 2.5}}, "2025-03-28T09:15:00Z", "2025-04-04T08:15:00Z"},
        {"count as text", {{"days_ahead", "2"}}, "2025-03-28T09:15:00Z", "2025-04-04T08:15:00Z"},
        {"negative back", {{"days_back", -3}}, "2025-03-31T08:15:00Z", "2025-04-04T08:15:00Z"},
        {"zero ahead", {{"days_ahead", 0}}, "2025-03-28T09:15:00Z", "2025-03-28T09:15:00Z"},
        {"dates",
         {{"start_date", "2025-01-01T00:00:00Z"}, {"end_date", "2025-01-02T01:00:00+01:00"}},
         "2025-01-01T00:00:00Z",
         "2025-01-02T00:00:00Z"},
        {"dates beat counts",
         {{"start_date", "2025-01-01T00:00:00Z"}, {"days_back", 9}, {"days_ahead", 9}},
         "2025-01-01T00:00:00Z",
         "2025-04-06T08:15:00Z"},
        {"bare date",
         {{"start_date", "2025-01-01"}, {"days_back", 2}},
         "2025-03-26T09:15:00Z",
         "2025-04-04T08:15:00Z"},
        {"no designator",
         {{"start_date", "2025-01-01T00:00:00"}},
         "2025-03-28T09:15:00Z",
         "2025-04-04T08:15:00Z"},
        {"fraction of a second",
         {{"end_date", "2025-05-01T00:00:00.500Z"}},
         "2025-03-28T09:15:00Z",
         "2025-04-04T08:15:00Z"},
        {"date as number",
         {{"start_date", 1735689600}},
         "2025-03-28T09:15:00Z",
         "2025-04-04T08:15:00Z"},
        // Counts are bounded to 1,000,000 days before use (the smallest integer has no
        // negation, so "days_back" of it is a window start 1,000,000 days ahead), and a bound
        // beyond the clock's range is its first or last second.
        {"smallest back", {{"days_back", kMin}}, "2262-04-11T23:47:16Z", "2025-04-04T08:15:00Z"},
        {"largest back", {{"days_back", kMax}}, "1677-09-21T00:12:44Z", "2025-04-04T08:15:00Z"},
        {"largest ahead", {{"days_ahead", kMax}}, "2025-03-28T09:15:00Z", "2262-04-11T23:47:16Z"},
        {"ten years ahead", {{"days_ahead", 3653}}, "2025-03-28T09:15:00Z", "2035-03-29T08:15:00Z"},
    };
    for (const auto& c : cases) {
        const auto window = windowFor(c.params);
        EXPECT_EQ(window.first, c.start) << c.name;
        EXPECT_EQ(window.second, c.end) << c.name;
    }
}

// A refusal must stop each call before the store sees a window or a save.
TEST_F(CalendarFixture, AccessIsAskedFirstAndEveryTime) {
    struct Case {
        const char* action;
        Result<bool> access;
        ActionParams params;
        const char* message;
    };
    // For list, the store's error text follows "Calendar access error: "; for create, the message
    // is the bare prefix. Denied access is reported even when the dates are malformed.
    const Case cases[] = {
        {"list",
         Error{"The registry is not running"},
         {{"days_back", 1}},
         "Calendar access error: The registry is not running"},
        {"list", false, {}, "Calendar access denied"},
        {"create", Error{"The registry is not running"}, {}, "Calendar access error"},
        {"create", false, {}, "Calendar access denied"},
        {"create",
         false,
         {{"title", "T"}, {"start", "bad"}, {"end", "bad"}},
         "Calendar access denied"},
    };
    // Each case must raise the request count by exactly one, so an earlier answer is never reused.
    int requests = 0;
    for (const auto& c : cases) {
        store->eventAccess = c.access;
        const auto result = std::string_view(c.action) == "list" ? bridge.listEvents(c.params)
                                                                 : bridge.createEvent(c.params);
        EXPECT_EQ(result, errorResult(c.message)) << c.message;
        EXPECT_EQ(store->eventAccessRequests(), ++requests);
    }
    EXPECT_TRUE(store->windows().empty());
    EXPECT_TRUE(store->saved().empty());
    // Only event access is asked; reminder access is left alone.
    EXPECT_EQ(store->reminderAccessRequests(), 0);
}

// Events map to objects in a fixed key order, and attendees and url appear only when the event has
// them.
TEST_F(CalendarFixture, EventMapsInOrderWithOptionalKeysOnlyWhenPresent) {
    CalendarEvent full;
    full.title = "Design review";
    full.start = at("2025-03-28T13:00:00Z");
    full.end = at("2025-03-28T14:30:00Z");
    full.location = "Room 4";
    full.calendarTitle = "Work";
    full.notes = "Bring the drafts";
    // A named attendee shows the name; otherwise every lowercase "mailto:" is removed, even inside
    // the text, while an uppercase prefix or another scheme stays as it is.
    full.attendees = {{"Ada Lovelace", "mailto:ada@example.org"},
                      {"", "mailto:grace@example.org"},
                      {"", "mailto:a@example.org?cc=mailto:b@example.org"},
                      {"", "MAILTO:upper@example.org"},
                      {"", "urn:uuid:1234"}};
    full.url = "https://example.org/review";
    // No title becomes "(no title)", and missing location and notes become empty strings.
    CalendarEvent bare;
    bare.start = at("2025-03-29T00:00:00Z");
    bare.end = at("2025-03-30T00:00:00Z");
    bare.calendarTitle = "Home";
    bare.isAllDay = true;
    // An event outside any calendar gets an empty calendar name.
    CalendarEvent outsideAnyCalendar;
    outsideAnyCalendar.title = "Loose";
    outsideAnyCalendar.start = at("2025-03-29T10:00:00Z");
    outsideAnyCalendar.end = at("2025-03-29T11:00:00Z");
    // An event without a start is left out of the result entirely.
    CalendarEvent withoutStart;
    withoutStart.title = "Unplaced";
    withoutStart.end = at("2025-03-29T11:00:00Z");
    store->storedEvents = {full, bare, outsideAnyCalendar, withoutStart};

    EXPECT_EQ(
        json(bridge.listEvents({})),
        R"j([{"title":"Design review","start":"2025-03-28T13:00:00Z","end":"2025-03-28T14:30:00Z",)j"
        R"j("location":"Room 4","calendar":"Work","isAllDay":false,"notes":"Bring the drafts",)j"
        R"j("attendees":["Ada Lovelace","grace@example.org","a@example.org?cc=b@example.org",)j"
        R"j("MAILTO:upper@example.org","urn:uuid:1234"],"url":"https://example.org/review"},)j"
        R"j({"title":"(no title)","start":"2025-03-29T00:00:00Z","end":"2025-03-30T00:00:00Z",)j"
        R"j("location":"","calendar":"Home","isAllDay":true,"notes":""},)j"
        R"j({"title":"Loose","start":"2025-03-29T10:00:00Z","end":"2025-03-29T11:00:00Z",)j"
        R"j("location":"","calendar":"","isAllDay":false,"notes":""}])j");
}

// An event outside the window gives an empty array, not an error; widening days_ahead to 40 takes
// it in.
TEST_F(CalendarFixture, AnEmptyWindowIsAnEmptyArray) {
    CalendarEvent later;
    later.title = "Next month";
    later.start = at("2025-05-01T10:00:00Z");
    later.end = at("2025-05-01T11:00:00Z");
    store->storedEvents = {later};
    EXPECT_EQ(bridge.listEvents({}), DynamicValue(DynamicArray{}));
    EXPECT_EQ(bridge.listEvents({{"days_ahead", 40}}).asArray()->size(), 1u);
}

// The start's +02:00 offset is subtracted, so 10:00 local is saved as 08:00Z; notes given as a
// number are dropped.
TEST_F(CalendarFixture, CreateSavesInTheDefaultCalendar) {
    const auto result = bridge.createEvent({{"title", "Dentist"},
                                            {"start", "2025-04-02T10:00:00+02:00"},
                                            {"end", "2025-04-02T09:00:00Z"},
                                            {"location", "Main St 1"},
                                            {"notes", 42}});
    // The result echoes only success and the title.
    EXPECT_EQ(json(result), R"({"success":true,"title":"Dentist"})");
    const auto saved = store->saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].title, "Dentist");
    EXPECT_EQ(formatIsoUtc(saved[0].start), "2025-04-02T08:00:00Z");
    EXPECT_EQ(formatIsoUtc(saved[0].end), "2025-04-02T09:00:00Z");
    EXPECT_EQ(saved[0].location, "Main St 1");
    EXPECT_EQ(saved[0].notes, std::nullopt);  // not a string: none
    ASSERT_TRUE(saved[0].calendar);
    // With no calendar named, the event goes to the store's default calendar.
    EXPECT_EQ(saved[0].calendar->id, "personal");
}

// Title must be a string, and dates need full time with Z or an offset and no fractional seconds.
// The required check runs over all three fields before any date is parsed.
TEST_F(CalendarFixture, CreateRefusesMissingOrMalformedParameters) {
    const struct {
        ActionParams params;
        const char* message;
    } cases[] = {
        {{{"start", "2025-04-02T10:00:00Z"}, {"end", "2025-04-02T11:00:00Z"}},
         "title, start, end required"},
        {{{"title", "T"}, {"end", "2025-04-02T11:00:00Z"}}, "title, start, end required"},
        {{{"title", "T"}, {"start", "2025-04-02T10:00:00Z"}}, "title, start, end required"},
        {{{"title", 7}, {"start", "2025-04-02T10:00:00Z"}, {"end", "2025-04-02T11:00:00Z"}},
         "title, start, end required"},
        {{{"title", "T"}, {"start", "2024-03-05T10:00:00"}, {"end", "2025-04-02T11:00:00Z"}},
         "Invalid date format"},
        {{{"title", "T"}, {"start", "2025-04-02T10:00:00Z"}, {"end", "2025-04-02"}},
         "Invalid date format"},
        {{{"title", "T"}, {"start", "2025-04-02T10:00:00.5Z"}, {"end", "2025-04-02T11:00:00Z"}},
         "Invalid date format"},
        // The required check covers all three before any date is read.
        {{{"title", "T"}, {"start", "nonsense"}}, "title, start, end required"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bridge.createEvent(c.params), errorResult(c.message)) << json(c.params.values());
    EXPECT_TRUE(store->saved().empty());
}

// The store's own save error is passed through word for word.
TEST_F(CalendarFixture, CreateReportsTheStoresOwnFailure) {
    const ActionParams params{
        {"title", "T"}, {"start", "2025-04-02T10:00:00Z"}, {"end", "2025-04-02T11:00:00Z"}};
    store->saveFailure = Error{"Calendar “Work” is read-only"};
    EXPECT_EQ(bridge.createEvent(params), errorResult("Calendar “Work” is read-only"));
    // Clearing the save failure lets the second call reach the missing-calendar check.
    store->saveFailure.reset();
    store->defaultCalendar.reset();
    EXPECT_EQ(bridge.createEvent(params), errorResult("No calendar has been set."));
}

}  // namespace
}  // namespace daridu::test
