#pragma once
// The reminders action: the first 50 open reminders of every list.

#include <memory>

#include "actions/personal/PersonalTime.hpp"
#include "core/ActionRegistry.hpp"
#include "platform/EventStore.hpp"

namespace daridu {

class RemindersBridge {
  public:
    explicit RemindersBridge(std::shared_ptr<EventStore> store, PersonalTime time = {});

    // Takes no parameters; an array of reminder maps.
    ActionResult listReminders(const ActionParams& params) const;

    static void addActions(ActionRegistry& registry, std::shared_ptr<RemindersBridge> self);

  private:
    std::shared_ptr<EventStore> store_;
    PersonalTime time_;
};

// The instant a reminder's due-date components stand for: read in their zone (the person's
// when they name none), a missing time of day being midnight. Nothing when they carry no
// calendar, lack the year, month or day, name an unknown zone or hold an impossible date.
std::optional<SystemTime> dueDate(const DueDateComponents& due, const TimeZone& personsZone);

}  // namespace daridu
