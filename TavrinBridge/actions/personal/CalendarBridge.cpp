#include "actions/personal/CalendarBridge.hpp"

#include <algorithm>

namespace daridu {
namespace {

constexpr std::string_view kDenied = "Calendar access denied";
constexpr std::string_view kListAccessError = "Calendar access error: ";
constexpr std::string_view kCreateAccessError = "Calendar access error";
constexpr std::string_view kCreateRequired = "title, start, end required";
constexpr std::string_view kInvalidDate = "Invalid date format";
constexpr std::string_view kNoTitle = "(no title)";
constexpr std::int64_t kDefaultDaysBack = 0;
constexpr std::int64_t kDefaultDaysAhead = 7;

// Day counts beyond about 2,700 years are cut to that: every count then has a negation (the
// smallest integer included) and a date the zone database and the stores can represent.
constexpr std::int64_t kLongestDayCount = 1'000'000;

std::int32_t boundedDays(std::int64_t days) {
    return static_cast<std::int32_t>(std::clamp(days, -kLongestDayCount, kLongestDayCount));
}

// The window bound a date text gives, or `now` moved by a day count in the person's zone.
SystemTime windowBound(const ActionParams& params, std::string_view dateKey,
                       std::int32_t daysFromNow, SystemTime now, const TimeZone& zone) {
    if (const auto* text = params.string(dateKey))
        if (auto parsed = parseInternetDateTime(*text)) return *parsed;
    return zone.addDays(now, daysFromNow);
}

std::string withoutMailto(std::string address) {
    constexpr std::string_view kScheme = "mailto:";
    for (auto at = address.find(kScheme); at != std::string::npos; at = address.find(kScheme, at))
        address.erase(at, kScheme.size());
    return address;
}

DynamicMap eventMap(CalendarEvent&& event) {
    DynamicMap map;
    map.reserve(9);
    map.set("title", event.title.empty() ? DynamicValue(kNoTitle) : std::move(event.title));
    map.set("start", formatIsoUtc(*event.start));
    map.set("end", formatIsoUtc(*event.end));
    map.set("location", std::move(event.location));
    map.set("calendar", std::move(event.calendarTitle).value_or(std::string()));
    map.set("isAllDay", event.isAllDay);
    map.set("notes", std::move(event.notes));
    if (!event.attendees.empty()) {
        DynamicArray attendees;
        attendees.reserve(event.attendees.size());
        for (auto& attendee : event.attendees)
            attendees.emplace_back(attendee.name.empty() ? withoutMailto(std::move(attendee.url))
                                                         : std::move(attendee.name));
        map.set("attendees", std::move(attendees));
    }
    if (!event.url.empty()) map.set("url", std::move(event.url));
    return map;
}

}  // namespace

CalendarBridge::CalendarBridge(std::shared_ptr<EventStore> store, PersonalTime time)
    : store_(std::move(store)), time_(std::move(time)) {}

ActionResult CalendarBridge::listEvents(const ActionParams& params) const {
    const auto access = store_->requestEventAccess();
    if (!access) return errorResult(std::string(kListAccessError) + access.error().description);
    if (!*access) return errorResult(std::string(kDenied));

    const SystemTime now = time_.now();
    const TimeZone zone = time_.zone();
    // The count is bounded before it is negated.
    const std::int32_t daysBack =
        boundedDays(params.integer("days_back").value_or(kDefaultDaysBack));
    const std::int32_t daysAhead =
        boundedDays(params.integer("days_ahead").value_or(kDefaultDaysAhead));
    const SystemTime start = windowBound(params, "start_date", -daysBack, now, zone);
    const SystemTime end = windowBound(params, "end_date", daysAhead, now, zone);

    auto events = store_->events(start, end);
    DynamicArray list;
    list.reserve(events.size());
    for (auto& event : events) {
        // Without both dates an event has no place in a window and no date text to show.
        if (!event.start || !event.end) continue;
        list.emplace_back(eventMap(std::move(event)));
    }
    return list;
}

ActionResult CalendarBridge::createEvent(const ActionParams& params) const {
    const auto access = store_->requestEventAccess();
    if (!access) return errorResult(std::string(kCreateAccessError));
    if (!*access) return errorResult(std::string(kDenied));

    const auto* title = params.string("title");
    const auto* startText = params.string("start");
    const auto* endText = params.string("end");
    if (!title || !startText || !endText) return errorResult(std::string(kCreateRequired));
    const auto start = parseInternetDateTime(*startText);
    if (!start) return errorResult(std::string(kInvalidDate));
    const auto end = parseInternetDateTime(*endText);
    if (!end) return errorResult(std::string(kInvalidDate));

    NewEvent event{*title,       *start,       *end,
                   std::nullopt, std::nullopt, store_->defaultCalendarForNewEvents()};
    if (const auto* location = params.string("location")) event.location = *location;
    if (const auto* notes = params.string("notes")) event.notes = *notes;
    if (auto saved = store_->saveEvent(event); !saved)
        return errorResult(saved.error().description);
    return DynamicMap{{"success", true}, {"title", *title}};
}

void CalendarBridge::addActions(ActionRegistry& registry, std::shared_ptr<CalendarBridge> self) {
    registry.add(ActionId::CalendarList, &CalendarBridge::listEvents, self);
    registry.add(ActionId::CalendarCreate, &CalendarBridge::createEvent, self);
}

}  // namespace daridu
