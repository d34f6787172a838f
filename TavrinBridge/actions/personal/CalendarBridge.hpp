#pragma once
// The calendar actions: the events of every calendar in a time window, and a new event in the
// default calendar.

#include <memory>

#include "actions/personal/PersonalTime.hpp"
#include "core/ActionRegistry.hpp"
#include "platform/EventStore.hpp"

namespace daridu {

class CalendarBridge {
  public:
    explicit CalendarBridge(std::shared_ptr<EventStore> store, PersonalTime time = {});

    // "start_date"/"end_date" (date text) or "days_back" (0)/"days_ahead" (7) from now; an
    // array of event maps.
    ActionResult listEvents(const ActionParams& params) const;
    // "title", "start", "end", optional "location" and "notes"; {"success": true, "title"}.
    ActionResult createEvent(const ActionParams& params) const;

    static void addActions(ActionRegistry& registry, std::shared_ptr<CalendarBridge> self);

  private:
    std::shared_ptr<EventStore> store_;
    PersonalTime time_;
};

}  // namespace daridu
