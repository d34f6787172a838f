/*
 * Checks RemindersBridge::listReminders against a simulated event store and a fixed Berlin clock,
 * along with the free dueDate function that turns reminder date components into an instant.
 * Listing asks only for reminder access and reports its two kinds of refusal before anything else.
 * It keeps the first fifty uncompleted reminders in store order, ignores every parameter and maps
 * each reminder to a five-key object. The due-date table shows floating and all-day components
 * read in the person's zone, and incomplete, impossible or unknown-zone ones giving no date.
 */
#include "actions/personal/RemindersBridge.hpp"

#include <gtest/gtest.h>

#include "actions/personal/PersonalFixture.hpp"
#include "platform/sim/SimEventStore.hpp"

namespace daridu::test {
namespace {

struct RemindersFixture : ::testing::Test {
    std::shared_ptr<sim::SimEventStore> store = std::make_shared<sim::SimEventStore>();
    // fixedTime() supplies a fixed now and the Europe/Berlin zone, so due dates without a zone of
    // their own are read in Berlin.
    RemindersBridge bridge{store, fixedTime()};

    // Returns an uncompleted reminder in the Errands list. The bool pairs each reminder with its
    // completed flag.
    static sim::SimEventStore::StoredReminder open(std::string title) {
        Reminder reminder;
        reminder.title = std::move(title);
        reminder.listTitle = "Errands";
        return {reminder, false};
    }
};

TEST_F(RemindersFixture, AccessMessagesComeFirst) {
    store->reminderAccess = Error{"no registry"};
    store->storedReminders = {open("Milk")};
    // An Error from the access check reads as an access error, and a plain refusal reads as
    // denied. Neither path touches event access.
    EXPECT_EQ(bridge.listReminders({}), errorResult("Reminders access error"));
    store->reminderAccess = false;
    EXPECT_EQ(bridge.listReminders({}), errorResult("Reminders access denied"));
    EXPECT_EQ(store->reminderAccessRequests(), 2);
    EXPECT_EQ(store->eventAccessRequests(), 0);
}

TEST_F(RemindersFixture, TheFirstFiftyOpenOnesInTheStoresOrder) {
    for (int i = 0; i < 120; ++i) {
        store->storedReminders.push_back(open("open " + std::to_string(i)));
        // A done reminder follows every third open one. The fifty kept must be open 0 to 49 with
        // none of the done ones between.
        if (i % 3 == 0) store->storedReminders.push_back({open("done").reminder, true});
    }
    const auto result = bridge.listReminders({});
    ASSERT_TRUE(result.isArray());
    const auto& list = *result.asArray();
    ASSERT_EQ(list.size(), 50u);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(*list[i].asMap()->find("title"), DynamicValue("open " + std::to_string(i)));
}

TEST_F(RemindersFixture, ParametersAreIgnoredAndNoneIsAnEmptyArray) {
    EXPECT_EQ(bridge.listReminders({}), DynamicValue(DynamicArray{}));
    store->storedReminders = {open("Milk"), {open("Bread").reminder, true}};
    const auto plain = bridge.listReminders({});
    // limit, list and completed change nothing, and the completed reminder is still left out.
    EXPECT_EQ(bridge.listReminders({{"limit", 1}, {"list", "Other"}, {"completed", true}}), plain);
    EXPECT_EQ(plain.asArray()->size(), 1u);
}

TEST_F(RemindersFixture, ReminderMapsInOrder) {
    Reminder full;
    full.title = "Call the plumber";
    full.due = DueDateComponents{2025, 4, 1, 9, 30, 0, "UTC", true};
    full.priority = 1;
    full.listTitle = "Home";
    full.notes = "Ask about the boiler";
    Reminder bare;
    bare.listTitle = "Inbox";
    Reminder unlisted;
    unlisted.title = "Orphan";
    unlisted.priority = 9;
    store->storedReminders = {{full, false}, {bare, false}, {unlisted, false}};
    // A due date comes out as UTC ISO text. A missing due date, like an empty title or list, comes
    // out as an empty string.
    EXPECT_EQ(json(bridge.listReminders({})),
              R"([{"title":"Call the plumber","dueDate":"2025-04-01T09:30:00Z","priority":1,)"
              R"("list":"Home","notes":"Ask about the boiler"},)"
              R"({"title":"","dueDate":"","priority":0,"list":"Inbox","notes":""},)"
              R"({"title":"Orphan","dueDate":"","priority":9,"list":"","notes":""}])");
}

// The person is in Berlin (fixedTime).
TEST(ReminderDueDates, ComponentsReadInTheirZoneOrThePersons) {
    const auto berlin = *TimeZone::named("Europe/Berlin");
    const struct {
        const char* name;
        DueDateComponents due;
        const char* expected;  // empty: no date
    } cases[] = {
        {"UTC", {2025, 4, 1, 9, 30, 15, "UTC", true}, "2025-04-01T09:30:15Z"},
        {"floating, summer time", {2025, 4, 1, 9, 30, 0, "", true}, "2025-04-01T07:30:00Z"},
        {"floating, winter time", {2025, 1, 10, 9, 30, 0, "", true}, "2025-01-10T08:30:00Z"},
        {"all day", {2025, 4, 1, {}, {}, {}, "", true}, "2025-03-31T22:00:00Z"},
        {"own zone", {2025, 4, 1, 9, 0, 0, "America/New_York", true}, "2025-04-01T13:00:00Z"},
        {"skipped hour", {2025, 3, 30, 2, 30, 0, "", true}, "2025-03-30T01:30:00Z"},
        {"no calendar", {2025, 4, 1, 9, 30, 0, "UTC", false}, ""},
        {"no day", {2025, 4, {}, 9, 30, 0, "", true}, ""},
        {"no year", {{}, 4, 1, 9, 30, 0, "", true}, ""},
        {"impossible day", {2025, 2, 30, 9, 30, 0, "", true}, ""},
        {"impossible hour", {2025, 2, 3, 25, 0, 0, "", true}, ""},
        {"unknown zone", {2025, 4, 1, 9, 30, 0, "Atlantis/Capital", true}, ""},
    };
    for (const auto& c : cases) {
        // Berlin is one hour ahead in winter and two in summer, so a floating 09:30 becomes 08:30
        // or 07:30 UTC. All day means local midnight, which is 22:00 UTC the day before. The hour
        // skipped when clocks go forward lands on 01:30 UTC, as if read at the winter offset, and
        // New York's 09:00 becomes 13:00 UTC.
        const auto due = dueDate(c.due, berlin);
        EXPECT_EQ(due ? formatIsoUtc(*due) : std::string(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace daridu::test
