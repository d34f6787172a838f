#pragma once
// iCalendar components read into the store's values, and a new event written as one.

#include <libecal/libecal.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/EventStore.hpp"

namespace daridu::eds {

// The moment `time` stands for: in its own zone, else (floating times and dates) in
// `fallback`. Nothing for a null time.
std::optional<SystemTime> toSystemTime(ICalTime* time, ICalTimezone* fallback);

std::vector<EventAttendee> attendees(ICalComponent* component);
// The first URL property's value; empty when none.
std::string firstUrl(ICalComponent* component);

// A VEVENT with a fresh UID, the times in UTC, and the location and description when given.
ICalComponent* newEventComponent(const NewEvent& event);

// Completed by its COMPLETED date or its STATUS.
bool isCompletedTask(ICalComponent* task);
// A task of the list `listTitle` as a reminder; its due date's zone is resolved through
// `client` (the zones a calendar defines for itself).
Reminder reminderOf(ICalComponent* task, ECalClient* client, const std::string& listTitle);

}  // namespace daridu::eds
