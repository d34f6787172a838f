#include "actions/personal/RemindersBridge.hpp"

namespace daridu {
namespace {

constexpr std::string_view kAccessError = "Reminders access error";
constexpr std::string_view kDenied = "Reminders access denied";
constexpr std::size_t kMostReminders = 50;

DynamicMap reminderMap(Reminder&& reminder, const TimeZone& zone) {
    std::optional<SystemTime> due;
    if (reminder.due) due = dueDate(*reminder.due, zone);
    DynamicMap map;
    map.reserve(5);
    map.set("title", std::move(reminder.title));
    map.set("dueDate", due ? formatIsoUtc(*due) : std::string());
    map.set("priority", reminder.priority);
    // A reminder outside any list keeps its place with an empty list title.
    map.set("list", std::move(reminder.listTitle).value_or(std::string()));
    map.set("notes", std::move(reminder.notes));
    return map;
}

}  // namespace

std::optional<SystemTime> dueDate(const DueDateComponents& due, const TimeZone& personsZone) {
    if (!due.hasCalendar || !due.year || !due.month || !due.day) return std::nullopt;
    std::optional<TimeZone> zone = personsZone;
    if (!due.timeZone.empty()) zone = TimeZone::named(due.timeZone);
    if (!zone) return std::nullopt;
    return zone->toSystem(LocalDateTime{*due.year, *due.month, *due.day, due.hour.value_or(0),
                                        due.minute.value_or(0), due.second.value_or(0)});
}

RemindersBridge::RemindersBridge(std::shared_ptr<EventStore> store, PersonalTime time)
    : store_(std::move(store)), time_(std::move(time)) {}

ActionResult RemindersBridge::listReminders(const ActionParams&) const {
    const auto access = store_->requestReminderAccess();
    if (!access) return errorResult(std::string(kAccessError));
    if (!*access) return errorResult(std::string(kDenied));

    auto reminders = store_->incompleteReminders();
    if (reminders.size() > kMostReminders) reminders.resize(kMostReminders);
    const TimeZone zone = time_.zone();
    DynamicArray list;
    list.reserve(reminders.size());
    for (auto& reminder : reminders) list.emplace_back(reminderMap(std::move(reminder), zone));
    return list;
}

void RemindersBridge::addActions(ActionRegistry& registry, std::shared_ptr<RemindersBridge> self) {
    registry.add(ActionId::RemindersList, &RemindersBridge::listReminders, self);
}

}  // namespace daridu
