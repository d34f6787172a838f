#include "platform/sim/SimEventStore.hpp"

namespace daridu::sim {

Result<bool> SimEventStore::requestEventAccess() {
    std::lock_guard lock(mutex_);
    ++eventAccessRequests_;
    return eventAccess;
}

Result<bool> SimEventStore::requestReminderAccess() {
    std::lock_guard lock(mutex_);
    ++reminderAccessRequests_;
    return reminderAccess;
}

// Every window asked for is recorded, even when no event is found.
std::vector<CalendarEvent> SimEventStore::events(SystemTime start, SystemTime end) {
    {
        std::lock_guard lock(mutex_);
        windows_.emplace_back(start, end);
    }
    std::vector<CalendarEvent> found;
    for (const auto& event : storedEvents) {
        const bool placed = event.start && event.end;
        // Ends are inclusive: for a window from 10:00 to 11:00, an event ending exactly at 10:00
        // is returned.
        if (!placed || (*event.start <= end && *event.end >= start)) found.push_back(event);
    }
    return found;
}

// The scripted failure is checked before the calendar, and neither failing case records the event.
Status SimEventStore::saveEvent(const NewEvent& event) {
    if (saveFailure) return *saveFailure;
    if (!event.calendar) return Error{"No calendar has been set."};
    std::lock_guard lock(mutex_);
    saved_.push_back(event);
    return {};
}

// Reads the scripted reminders without the lock and keeps their order.
std::vector<Reminder> SimEventStore::incompleteReminders() {
    std::vector<Reminder> open;
    for (const auto& stored : storedReminders)
        if (!stored.completed) open.push_back(stored.reminder);
    return open;
}

std::vector<std::pair<SystemTime, SystemTime>> SimEventStore::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

std::vector<NewEvent> SimEventStore::saved() const {
    std::lock_guard lock(mutex_);
    return saved_;
}

int SimEventStore::eventAccessRequests() const {
    std::lock_guard lock(mutex_);
    return eventAccessRequests_;
}

int SimEventStore::reminderAccessRequests() const {
    std::lock_guard lock(mutex_);
    return reminderAccessRequests_;
}

}  // namespace daridu::sim
