/*
 * Serves events, new events and reminders from EDS through the shared EdsSession. Each call first
 * needs the registry to answer, then walks enabled sources in display-name order, opening a client
 * per source and skipping any that cannot be opened. events() expands occurrences through
 * addInstance into one vector; saveEvent() builds an iCal component and creates it in the chosen
 * calendar; incompleteReminders() queries open tasks and filters them again. A registry failure
 * gives empty lists, but an Error from saveEvent() and the access requests.
 */
#include "platform/linux/eds/EdsEventStore.hpp"

#include <algorithm>

#include "platform/linux/eds/ICalReading.hpp"

namespace daridu::eds {
namespace {

// The calendar library writes query times as four-digit years.
constexpr time_t kEarliestQueryTime = -62135596800;  // 0001-01-01T00:00:00Z
// Outside this range times are clamped rather than rejected.
constexpr time_t kLatestQueryTime = 253402300799;    // 9999-12-31T23:59:59Z

// Floors toward the earlier second, so half a second before the epoch gives -1, not 0; then
// clamps, so SystemTime's extremes still make a valid query, e.g. its maximum becomes
// kLatestQueryTime.
time_t queryTime(SystemTime time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    return static_cast<time_t>(
        std::clamp<std::int64_t>(seconds, kEarliestQueryTime, kLatestQueryTime));
}

// Handed to the library as the callback's data; each pointer is to a local of events() that
// outlives the synchronous expansion.
struct InstanceSink {
    std::vector<CalendarEvent>* events;
    const std::string* calendarTitle;
    ICalTimezone* zone;
};

// Called once per occurrence, with the client's default zone carried in the sink; returning TRUE
// lets the expansion go on to the next occurrence.
gboolean addInstance(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data,
                     GCancellable*, GError**) {
    auto* sink = static_cast<InstanceSink*>(data);
    CalendarEvent event;
    event.title = text(i_cal_component_get_summary(component));
    event.start = toSystemTime(start, sink->zone);
    event.end = toSystemTime(end, sink->zone);
    event.location = text(i_cal_component_get_location(component));
    event.calendarTitle = *sink->calendarTitle;
    // A start that is a date without a time of day marks the event as all-day.
    event.isAllDay = i_cal_time_is_date(start);
    event.notes = text(i_cal_component_get_description(component));
    event.attendees = attendees(component);
    event.url = firstUrl(component);
    sink->events->push_back(std::move(event));
    return TRUE;
}

// The duplicated name is owned and freed by CharsPtr after being copied out.
std::string displayName(ESource* source) {
    CharsPtr name(e_source_dup_display_name(source));
    return text(name.get());
}

}  // namespace

// No per-calendar check is made: reaching the registry is all that is asked.
Result<bool> EdsEventStore::requestEventAccess() {
    auto registry = session_->registry();
    if (!registry) return registry.error();
    return true;
}

Result<bool> EdsEventStore::requestReminderAccess() {
    return requestEventAccess();
}

std::vector<CalendarEvent> EdsEventStore::events(SystemTime start, SystemTime end) {
    std::vector<CalendarEvent> found;
    auto registry = session_->registry();
    if (!registry) return found;
    const time_t from = queryTime(start);
    const time_t to = queryTime(end);
    // After clamping, a range whose end is before its start returns empty without querying.
    if (from > to) return found;
    for (const auto& source : session_->enabledSources(*registry, E_SOURCE_EXTENSION_CALENDAR)) {
        // A calendar that cannot be opened (its account offline without a cache, its backend
        // missing) is left out; the others still answer.
        auto client = session_->calendarClient(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
        if (!client) continue;
        // Kept in a local because the sink only points at it.
        const std::string title = displayName(source.get());
        // The default zone is the person's zone that EdsSession gave the client when opening it.
        InstanceSink sink{&found, &title, e_cal_client_get_default_timezone(client->get())};
        // The range query alone returns only the series' masters; this expands them into
        // their occurrences, exceptions applied.
        e_cal_client_generate_instances_sync(client->get(), from, to, nullptr, addInstance, &sink);
    }
    return found;
}

// The reference returned carries the source UID, which saveEvent() looks up again.
std::optional<CalendarRef> EdsEventStore::defaultCalendarForNewEvents() {
    auto registry = session_->registry();
    if (!registry) return std::nullopt;
    ObjectRef<ESource> source(e_source_registry_ref_default_calendar(*registry));
    if (!source) return std::nullopt;
    return CalendarRef{text(e_source_get_uid(source.get())), displayName(source.get())};
}

// The calendar is found again by UID, so a calendar removed since it was chosen gives an Error
// naming its title.
Status EdsEventStore::saveEvent(const NewEvent& event) {
    if (!event.calendar) return Error{"No calendar has been set."};
    auto registry = session_->registry();
    if (!registry) return registry.error();
    ObjectRef<ESource> source(e_source_registry_ref_source(*registry, event.calendar->id.c_str()));
    if (!source) return Error{"The calendar \"" + event.calendar->title + "\" no longer exists."};
    auto client = session_->calendarClient(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
    if (!client) return client.error();

    ObjectRef<ICalComponent> component(newEventComponent(event));
    GError* error = nullptr;
    gchar* uid = nullptr;
    const bool created = e_cal_client_create_object_sync(
        client->get(), component.get(), E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    // The new object's UID is freed unused; success is judged by `created` alone.
    g_free(uid);
    if (!created) {
        Error failure = describe(error);
        if (error) g_error_free(error);
        return failure;
    }
    return {};
}

// A task list whose query fails is skipped after its error is freed, so one broken list does not
// empty the result.
std::vector<Reminder> EdsEventStore::incompleteReminders() {
    std::vector<Reminder> open;
    auto registry = session_->registry();
    if (!registry) return open;
    for (const auto& source : session_->enabledSources(*registry, E_SOURCE_EXTENSION_TASK_LIST)) {
        auto client = session_->calendarClient(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS);
        if (!client) continue;
        GSList* components = nullptr;
        GError* error = nullptr;
        if (!e_cal_client_get_object_list_sync(client->get(), "(not (is-completed?))", &components,
                                               nullptr, &error)) {
            if (error) g_error_free(error);
            continue;
        }
        ObjectSList owned(components);
        const std::string list = displayName(source.get());
        for (GSList* link = components; link; link = link->next) {
            auto* task = static_cast<ICalComponent*>(link->data);
            // Each task is checked again on top of the query's filter before it is kept.
            if (isCompletedTask(task)) continue;
            open.push_back(reminderOf(task, client->get(), list));
        }
    }
    return open;
}

}  // namespace daridu::eds
