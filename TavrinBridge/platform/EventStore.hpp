#pragma once
// The person's calendars and reminder lists: events in a time window, new events, open
// reminders. One store serves the calendar and the reminders actions; each asks for its own
// access.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Dates.hpp"
#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

struct EventAttendee {
    std::string name;  // empty when the attendee has none
    std::string url;   // its address, such as "mailto:ada@example.org"; may be empty
};

// One occurrence of an event: a recurring event comes once per occurrence in the window.
struct CalendarEvent {
    std::string title;  // empty when the event has none
    // The store gives both for every event it knows how to place in time.
    std::optional<SystemTime> start;
    std::optional<SystemTime> end;
    std::string location;
    std::optional<std::string> calendarTitle;  // nothing when the event belongs to no calendar
    bool isAllDay = false;
    std::string notes;
    std::vector<EventAttendee> attendees;
    std::string url;  // empty when none
};

struct CalendarRef {
    std::string id;
    std::string title;
};

// An event to be saved.
struct NewEvent {
    std::string title;
    SystemTime start;
    SystemTime end;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<CalendarRef> calendar;  // the store refuses an event without a calendar
};

// A reminder's due date as the store keeps it: wall-clock fields, any of which may be missing.
struct DueDateComponents {
    std::optional<int> year;
    std::optional<unsigned> month, day, hour, minute, second;
    // The zone the fields are read in (a name of the time-zone database); empty: the person's.
    std::string timeZone;
    // Fields without a calendar to read them in make no date.
    bool hasCalendar = true;
};

struct Reminder {
    std::string title;
    std::optional<DueDateComponents> due;  // nothing when the reminder has no due date
    std::int64_t priority = 0;             // as stored; 0 when none
    std::optional<std::string> listTitle;  // nothing when it belongs to no list
    std::string notes;
};

class EventStore : public PlatformService {
  public:
    // Asks for access to events (may wait for the person to answer a prompt): true when
    // granted, false when refused, an error when the question could not be asked.
    virtual Result<bool> requestEventAccess() = 0;
    virtual Result<bool> requestReminderAccess() = 0;

    // The occurrences of the events of every calendar that overlap [start, end], in the
    // store's order.
    virtual std::vector<CalendarEvent> events(SystemTime start, SystemTime end) = 0;
    // Where new events go; nothing when there is no such calendar.
    virtual std::optional<CalendarRef> defaultCalendarForNewEvents() = 0;
    // Saves one event (not a series); the error carries the store's own description.
    virtual Status saveEvent(const NewEvent& event) = 0;

    // The reminders of every list that are not completed, due or not, in the store's order.
    virtual std::vector<Reminder> incompleteReminders() = 0;
};

// A system without calendars: every access request ends with an error that says so.
class UnavailableEventStore final : public EventStore {
  public:
    explicit UnavailableEventStore(std::string reason) : reason_(std::move(reason)) {}

    bool isAvailable() const override { return false; }
    Result<bool> requestEventAccess() override { return Error{reason_}; }
    Result<bool> requestReminderAccess() override { return Error{reason_}; }
    std::vector<CalendarEvent> events(SystemTime, SystemTime) override { return {}; }
    std::optional<CalendarRef> defaultCalendarForNewEvents() override { return std::nullopt; }
    Status saveEvent(const NewEvent&) override { return Error{reason_}; }
    std::vector<Reminder> incompleteReminders() override { return {}; }

  private:
    std::string reason_;
};

}  // namespace daridu
