/*
 * Converts libical components and times into the store's values (moments, attendees, URLs and
 * reminders with due-date parts), and builds a new VEVENT from a NewEvent. Times become SystemTime
 * through time_t, clamped to the clock's range. A due date keeps its calendar fields and a zone
 * name, which is resolved through the client's own zones, then the libical built-ins, or else by
 * converting the time to UTC.
 */
#include "platform/linux/eds/ICalReading.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/linux/eds/GLibPointers.hpp"

namespace daridu::eds {
namespace {

// The clock ends about 1677 and 2262; a time beyond is held at the end instead of wrapping.
SystemTime fromTimeT(time_t value) {
    using std::chrono::seconds;
    // first and last are the whole seconds SystemTime can hold, rounded inwards so that neither
    // overflows when made back into a time point.
    const auto first = std::chrono::ceil<seconds>(SystemTime::min().time_since_epoch()).count();
    const auto last = std::chrono::floor<seconds>(SystemTime::max().time_since_epoch()).count();
    return SystemTime{seconds(std::clamp<std::int64_t>(value, first, last))};
}

ObjectRef<ICalTime> utcTime(SystemTime time) {
    // Floor rather than truncation, so a moment before 1970 with a fraction, such as -0.5 s, gives
    // -1 rather than 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    return ObjectRef<ICalTime>(i_cal_time_new_from_timet_with_zone(
        static_cast<time_t>(seconds), FALSE, i_cal_timezone_get_utc_timezone()));
}

// The zone a task's due date is written in: a database zone by name, "UTC", or empty for a
// floating time (read in the person's zone). A zone the calendar defines under a name of its
// own is not in the database: the time is then converted to UTC first.
std::string dueZone(ICalProperty* due, ICalTime* time, ECalClient* client) {
    if (i_cal_time_is_utc(time)) return "UTC";
    CharsPtr tzid(i_cal_property_get_parameter_as_string(due, "TZID"));
    if (!tzid || !*tzid.get()) return {};
    ICalTimezone* zone = nullptr;
    GError* error = nullptr;
    // The calendar's own zones are tried first; after a failed lookup its error is dropped and the
    // libical built-in zones are tried, first by location and then by TZID.
    if (!e_cal_client_get_timezone_sync(client, tzid.get(), &zone, nullptr, &error) || !zone) {
        if (error) g_error_free(error);
        zone = i_cal_timezone_get_builtin_timezone(tzid.get());
        if (!zone) zone = i_cal_timezone_get_builtin_timezone_from_tzid(tzid.get());
        if (!zone) return {};
    }
    const std::string location = text(i_cal_timezone_get_location(zone));
    // A location the zone database knows is kept as it is; otherwise `time` is changed in place to
    // UTC, so the fields the caller reads afterwards are UTC fields.
    if (!location.empty() && TimeZone::named(location)) return location;
    i_cal_time_convert_timezone(time, zone, i_cal_timezone_get_utc_timezone());
    return "UTC";
}

std::optional<DueDateComponents> dueComponents(ICalComponent* task, ECalClient* client) {
    ObjectRef<ICalProperty> due(i_cal_component_get_first_property(task, I_CAL_DUE_PROPERTY));
    if (!due) return std::nullopt;
    ObjectRef<ICalTime> time(i_cal_property_get_due(due.get()));
    // A DUE property whose value is the null time counts as no due date.
    if (!time || i_cal_time_is_null_time(time.get())) return std::nullopt;
    DueDateComponents components;
    // The zone is resolved before the fields are read, because dueZone may convert `time` to UTC
    // in place; a date-only DUE gets an empty zone and no hour, minute or second.
    components.timeZone =
        i_cal_time_is_date(time.get()) ? std::string() : dueZone(due.get(), time.get(), client);
    components.year = i_cal_time_get_year(time.get());
    components.month = static_cast<unsigned>(i_cal_time_get_month(time.get()));
    components.day = static_cast<unsigned>(i_cal_time_get_day(time.get()));
    if (!i_cal_time_is_date(time.get())) {
        components.hour = static_cast<unsigned>(i_cal_time_get_hour(time.get()));
        components.minute = static_cast<unsigned>(i_cal_time_get_minute(time.get()));
        components.second = static_cast<unsigned>(i_cal_time_get_second(time.get()));
    }
    return components;
}

}  // namespace

std::optional<SystemTime> toSystemTime(ICalTime* time, ICalTimezone* fallback) {
    if (!time || i_cal_time_is_null_time(time)) return std::nullopt;
    ICalTimezone* zone =
        i_cal_time_is_utc(time) ? i_cal_timezone_get_utc_timezone() : i_cal_time_get_timezone(time);
    // A UTC time uses the UTC zone; any other time uses its own zone, and `fallback` is used only
    // when it has none.
    return fromTimeT(i_cal_time_as_timet_with_zone(time, zone ? zone : fallback));
}

std::vector<EventAttendee> attendees(ICalComponent* component) {
    std::vector<EventAttendee> found;
    // Each reset moves on through the component's property iterator to the next ATTENDEE, and the
    // loop ends when that gives none.
    for (ObjectRef<ICalProperty> property(
             i_cal_component_get_first_property(component, I_CAL_ATTENDEE_PROPERTY));
         property;
         property.reset(i_cal_component_get_next_property(component, I_CAL_ATTENDEE_PROPERTY))) {
        EventAttendee attendee;
        attendee.url = text(i_cal_property_get_attendee(property.get()));
        ObjectRef<ICalParameter> name(
            i_cal_property_get_first_parameter(property.get(), I_CAL_CN_PARAMETER));
        // An attendee without a CN parameter keeps an empty name.
        if (name) attendee.name = text(i_cal_parameter_get_cn(name.get()));
        found.push_back(std::move(attendee));
    }
    return found;
}

std::string firstUrl(ICalComponent* component) {
    ObjectRef<ICalProperty> url(i_cal_component_get_first_property(component, I_CAL_URL_PROPERTY));
    return url ? text(i_cal_property_get_url(url.get())) : std::string();
}

ICalComponent* newEventComponent(const NewEvent& event) {
    ICalComponent* component = i_cal_component_new_vevent();
    CharsPtr uid(e_util_generate_uid());
    i_cal_component_set_uid(component, uid.get());
    i_cal_component_set_summary(component, event.title.c_str());
    // Start, end and stamp are all written as UTC times.
    i_cal_component_set_dtstart(component, utcTime(event.start).get());
    i_cal_component_set_dtend(component, utcTime(event.end).get());
    i_cal_component_set_dtstamp(component, utcTime(std::chrono::system_clock::now()).get());
    if (event.location) i_cal_component_set_location(component, event.location->c_str());
    if (event.notes) i_cal_component_set_description(component, event.notes->c_str());
    // The caller owns the returned component.
    return component;
}

bool isCompletedTask(ICalComponent* task) {
    ObjectRef<ICalProperty> completed(
        i_cal_component_get_first_property(task, I_CAL_COMPLETED_PROPERTY));
    // Either a COMPLETED property, whatever its value, or STATUS:COMPLETED marks the task as done.
    return completed || i_cal_component_get_status(task) == I_CAL_STATUS_COMPLETED;
}

Reminder reminderOf(ICalComponent* task, ECalClient* client, const std::string& listTitle) {
    Reminder reminder;
    reminder.title = text(i_cal_component_get_summary(task));
    reminder.due = dueComponents(task, client);
    ObjectRef<ICalProperty> priority(
        i_cal_component_get_first_property(task, I_CAL_PRIORITY_PROPERTY));
    // Priority is set only when the task has a PRIORITY property; the title and notes become empty
    // text when absent.
    if (priority) reminder.priority = i_cal_property_get_priority(priority.get());
    reminder.listTitle = listTitle;
    reminder.notes = text(i_cal_component_get_description(task));
    return reminder;
}

}  // namespace daridu::eds
