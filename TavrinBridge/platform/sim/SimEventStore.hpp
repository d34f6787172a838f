#pragma once
// An event store the test scripts: access answers, events, reminders, the default calendar and
// how saving ends. It records the windows asked for, the access requests and the saved events.
// Scripted fields are set before the agent runs; the records may be read at any time.

#include <mutex>
#include <utility>
#include <vector>

#include "platform/EventStore.hpp"

namespace daridu::sim {

class SimEventStore final : public EventStore {
  public:
    struct StoredReminder {
        Reminder reminder;
        bool completed = false;
    };

    Result<bool> requestEventAccess() override;
    Result<bool> requestReminderAccess() override;
    std::vector<CalendarEvent> events(SystemTime start, SystemTime end) override;
    std::optional<CalendarRef> defaultCalendarForNewEvents() override { return defaultCalendar; }
    Status saveEvent(const NewEvent& event) override;
    std::vector<Reminder> incompleteReminders() override;

    // What the access requests answer.
    Result<bool> eventAccess = true;
    Result<bool> reminderAccess = true;
    // Every event, in the store's order; a query returns those that overlap its window (an
    // event without a start or an end is returned by every query).
    std::vector<CalendarEvent> storedEvents;
    std::optional<CalendarRef> defaultCalendar = CalendarRef{"personal", "Personal"};
    // Set: every save fails with it.
    std::optional<Error> saveFailure;
    std::vector<StoredReminder> storedReminders;

    std::vector<std::pair<SystemTime, SystemTime>> windows() const;
    std::vector<NewEvent> saved() const;
    int eventAccessRequests() const;
    int reminderAccessRequests() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<SystemTime, SystemTime>> windows_;
    std::vector<NewEvent> saved_;
    int eventAccessRequests_ = 0;
    int reminderAccessRequests_ = 0;
};

}  // namespace daridu::sim
