#pragma once
// Calendars and task lists in Evolution Data Server: events are the occurrences of the
// events of every enabled calendar (recurring ones expanded), new events go to the default
// calendar, reminders are the tasks (VTODO) not completed.

#include <memory>

#include "platform/EventStore.hpp"
#include "platform/linux/eds/EdsSession.hpp"

namespace daridu::eds {

class EdsEventStore final : public EventStore {
  public:
    explicit EdsEventStore(std::shared_ptr<EdsSession> session) : session_(std::move(session)) {}

    // Granted when the source registry answers.
    Result<bool> requestEventAccess() override;
    Result<bool> requestReminderAccess() override;
    std::vector<CalendarEvent> events(SystemTime start, SystemTime end) override;
    std::optional<CalendarRef> defaultCalendarForNewEvents() override;
    Status saveEvent(const NewEvent& event) override;
    std::vector<Reminder> incompleteReminders() override;

  private:
    std::shared_ptr<EdsSession> session_;
};

}  // namespace daridu::eds
