// The calendar and reminders actions against a real Evolution Data Server (scripts/with-eds.sh).

#include <gtest/gtest.h>

#include <algorithm>

#include "actions/personal/CalendarBridge.hpp"
#include "actions/personal/RemindersBridge.hpp"
#include "base/Json.hpp"
#include "eds/EdsFixture.hpp"
#include "platform/linux/LazyPersonalStores.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu::test {
namespace {

// The person's zone in every test here. Berlin is UTC+2 in May and June 2031 and UTC+1 in February
// 2033, and the expected UTC times below rely on that.
const TimeZone kBerlin = *TimeZone::named("Europe/Berlin");

PersonalTime berlinTime() {
    // Real current time, but a fixed Berlin zone, so results do not depend on the machine's zone.
    return PersonalTime{[] { return std::chrono::system_clock::now(); }, [] { return kBerlin; }};
}

// A store from the agent's module on a session of its own, made after the test's sources, in
// the person's zone Berlin.
std::shared_ptr<EventStore> freshStore() {
    return std::make_shared<LazyEventStore>(std::make_shared<PersonalStoresModule>(
        moduleDirectory(), modules::PersonalStoresOptions{.zone = [] { return kBerlin; }}));
}

std::string vevent(const std::string& body) {
    // A fresh UID per component keeps each one distinct within a batch. The body must end in CRLF
    // because END follows it directly.
    return "BEGIN:VEVENT\r\nUID:" + std::string(CharsPtr(e_util_generate_uid()).get()) +
           "\r\nDTSTAMP:20310101T000000Z\r\n" + body + "END:VEVENT\r\n";
}

std::string vtodo(const std::string& body) {
    return "BEGIN:VTODO\r\nUID:" + std::string(CharsPtr(e_util_generate_uid()).get()) +
           "\r\nDTSTAMP:20310101T000000Z\r\n" + body + "END:VTODO\r\n";
}

// The maps of a listing in JSON, sorted, so that the store's order does not matter.
std::vector<std::string> sortedMaps(const ActionResult& result) {
    std::vector<std::string> maps;
    // A non-array result becomes a one-line description, so the failing EXPECT_EQ prints what
    // actually came back.
    if (!result.isArray()) return {"not an array: " + encodeJson(result).value_or("")};
    for (const auto& entry : *result.asArray()) maps.push_back(*encodeJson(entry));
    // Plain string order. For example, {"title":"(no title)" sorts before {"title":"Design because
    // '(' comes before 'D', which is why the expected lists are written in this order.
    std::sort(maps.begin(), maps.end());
    return maps;
}

TEST(EdsCalendar, ListsOccurrencesOfEveryCalendarInTheWindow) {
    DARIDU_REQUIRE_EDS();
    TestSource work(SourceKind::Calendar, "Work");
    TestSource home(SourceKind::Calendar, "Home");
    // The window runs from 2031-05-05T00:00Z to 2031-05-08T00:00+02:00, which is
    // 2031-05-07T22:00Z. The stand-up at 09:00 Berlin is 07:00Z, so 5, 6 and 7 May fall in the
    // window, 1 to 4 May fall before it and 8 to 10 May after it. The next-year event falls
    // outside.
    work.addComponents({
        vevent("SUMMARY:Design review\r\nDTSTART:20310506T100000Z\r\nDTEND:20310506T113000Z\r\n"
               "LOCATION:Room 4\r\nDESCRIPTION:Bring the drafts\r\n"
               "ATTENDEE;CN=Ada Lovelace:mailto:ada@example.org\r\n"
               "ATTENDEE:mailto:grace@example.org\r\nURL:https://example.org/review\r\n"),
        // Daily at 09:00 Berlin time from 1 May, ten times: 5, 6 and 7 May fall in the window.
        vevent("SUMMARY:Stand-up\r\nDTSTART;TZID=Europe/Berlin:20310501T090000\r\n"
               "DTEND;TZID=Europe/Berlin:20310501T091500\r\nRRULE:FREQ=DAILY;COUNT=10\r\n"),
        vevent("SUMMARY:Next year\r\nDTSTART:20320506T100000Z\r\nDTEND:20320506T110000Z\r\n"),
    });
    home.addComponents({
        // All day on 7 May: from midnight to midnight in the person's zone.
        vevent("DTSTART;VALUE=DATE:20310507\r\nDTEND;VALUE=DATE:20310508\r\n"),
    });
    CalendarBridge bridge(freshStore(), berlinTime());
    const auto result = bridge.listEvents(
        {{"start_date", "2031-05-05T00:00:00Z"}, {"end_date", "2031-05-08T00:00:00+02:00"}});
    const std::vector<std::string> expected = {
        R"j({"title":"(no title)","start":"2031-05-06T22:00:00Z","end":"2031-05-07T22:00:00Z",)j"
        R"("location":"","calendar":"Home","isAllDay":true,"notes":""})",
        R"({"title":"Design review","start":"2031-05-06T10:00:00Z","end":"2031-05-06T11:30:00Z",)"
        R"("location":"Room 4","calendar":"Work","isAllDay":false,"notes":"Bring the drafts",)"
        R"("attendees":["Ada Lovelace","grace@example.org"],"url":"https://example.org/review"})",
        R"({"title":"Stand-up","start":"2031-05-05T07:00:00Z","end":"2031-05-05T07:15:00Z",)"
        R"("location":"","calendar":"Work","isAllDay":false,"notes":""})",
        R"({"title":"Stand-up","start":"2031-05-06T07:00:00Z","end":"2031-05-06T07:15:00Z",)"
        R"("location":"","calendar":"Work","isAllDay":false,"notes":""})",
        R"({"title":"Stand-up","start":"2031-05-07T07:00:00Z","end":"2031-05-07T07:15:00Z",)"
        R"("location":"","calendar":"Work","isAllDay":false,"notes":""})",
    };
    EXPECT_EQ(sortedMaps(result), expected);
    // A window with no occurrences gives an empty array, not an error.
    EXPECT_EQ(bridge.listEvents(
                  {{"start_date", "2031-06-01T00:00:00Z"}, {"end_date", "2031-06-02T00:00:00Z"}}),
              DynamicValue(DynamicArray{}));
}

TEST(EdsCalendar, CreatedEventsAreListedFromTheDefaultCalendar) {
    DARIDU_REQUIRE_EDS();
    auto store = freshStore();
    // The default calendar's title is used below as the expected calendar field.
    const auto calendar = store->defaultCalendarForNewEvents();
    ASSERT_TRUE(calendar);
    CalendarBridge bridge(store, berlinTime());
    // Start 10:00+01:00 is 09:00Z and end 09:45Z, both listed in UTC. The answer echoes only the
    // title.
    EXPECT_EQ(bridge.createEvent({{"title", "Dentist"},
                                  {"start", "2033-02-03T10:00:00+01:00"},
                                  {"end", "2033-02-03T09:45:00Z"},
                                  {"location", "Main St 1"},
                                  {"notes", "Bring the card"}}),
              (DynamicMap{{"success", true}, {"title", "Dentist"}}));
    const auto listed = bridge.listEvents(
        {{"start_date", "2033-02-03T00:00:00Z"}, {"end_date", "2033-02-04T00:00:00Z"}});
    EXPECT_EQ(
        sortedMaps(listed),
        std::vector<std::string>{
            R"({"title":"Dentist","start":"2033-02-03T09:00:00Z","end":"2033-02-03T09:45:00Z",)"
            R"("location":"Main St 1","calendar":")" +
            calendar->title + R"(","isAllDay":false,"notes":"Bring the card"})"});
}

TEST(EdsReminders, OpenTasksWithTheirDueDatesPriorityListAndNotes) {
    DARIDU_REQUIRE_EDS();
    TestSource errands(SourceKind::TaskList, "Errands");
    // Pay rent is due at 09:00Z, while Call Berlin at 09:00 in Berlin becomes 07:00Z. Whole day,
    // dated 2 June, is due at Berlin midnight, which is 2031-06-01T22:00Z. Someday has no due date
    // and gets "". Both completed tasks are left out, whether or not they have a COMPLETED date.
    errands.addComponents({
        vtodo("SUMMARY:Pay rent\r\nDUE:20310601T090000Z\r\nPRIORITY:1\r\n"
              "DESCRIPTION:Standing order failed\r\n"),
        vtodo("SUMMARY:Call Berlin\r\nDUE;TZID=Europe/Berlin:20310601T090000\r\n"),
        vtodo("SUMMARY:Whole day\r\nDUE;VALUE=DATE:20310602\r\n"),
        vtodo("SUMMARY:Someday\r\n"),
        vtodo("SUMMARY:Done\r\nSTATUS:COMPLETED\r\nCOMPLETED:20310101T000000Z\r\n"
              "PERCENT-COMPLETE:100\r\n"),
        vtodo("SUMMARY:Done without a date\r\nSTATUS:COMPLETED\r\n"),
    });
    RemindersBridge bridge(freshStore(), berlinTime());
    // An unknown parameter is accepted and changes nothing.
    EXPECT_EQ(sortedMaps(bridge.listReminders({{"ignored", true}})),
              (std::vector<std::string>{
                  R"({"title":"Call Berlin","dueDate":"2031-06-01T07:00:00Z","priority":0,)"
                  R"("list":"Errands","notes":""})",
                  R"({"title":"Pay rent","dueDate":"2031-06-01T09:00:00Z","priority":1,)"
                  R"("list":"Errands","notes":"Standing order failed"})",
                  R"({"title":"Someday","dueDate":"","priority":0,"list":"Errands","notes":""})",
                  R"({"title":"Whole day","dueDate":"2031-06-01T22:00:00Z","priority":0,)"
                  R"("list":"Errands","notes":""})",
              }));
}

TEST(EdsReminders, AtMostFiftyOfManyOpenTasks) {
    DARIDU_REQUIRE_EDS();
    TestSource many(SourceKind::TaskList, "Many");
    std::vector<std::string> tasks;
    // 120 open and 30 completed tasks: the listing is capped at 50, and every one it returns is
    // open.
    for (int i = 0; i < 120; ++i)
        tasks.push_back(vtodo("SUMMARY:Open " + std::to_string(i) + "\r\n"));
    for (int i = 0; i < 30; ++i)
        tasks.push_back(
            vtodo("SUMMARY:Closed\r\nSTATUS:COMPLETED\r\nCOMPLETED:20310101T000000Z\r\n"));
    many.addComponents(tasks);
    RemindersBridge bridge(freshStore(), berlinTime());
    const auto result = bridge.listReminders({});
    ASSERT_TRUE(result.isArray());
    EXPECT_EQ(result.asArray()->size(), 50u);
    for (const auto& reminder : *result.asArray())
        EXPECT_TRUE(reminder.asMap()->find("title")->asString()->starts_with("Open "));
}

}  // namespace
}  // namespace daridu::test
