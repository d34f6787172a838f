#include "platform/linux/LazyPersonalStores.hpp"

#include "base/Log.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu {
namespace {

constexpr const char* kNotLoaded =
    "The agent's Evolution Data Server module could not be loaded, so calendars, reminders and "
    "contacts are not available";

// The module's stores; an error that says why there are none.
Result<modules::PersonalStores> loadStores(const std::string& directory,
                                           const modules::PersonalStoresOptions& options) {
    auto module = openModule(directory, modules::kEdsModule);
    if (!module) return module.error();
    auto factory = module->symbol(modules::kEdsFactory);
    if (!factory) return factory.error();
    modules::PersonalStores stores;
    const bool made =
        reinterpret_cast<modules::EdsFactory*>(*factory)(modules::kAbiVersion, &options, &stores);
    // Its code has run: it stays, whatever it answered.
    module->keepForever();
    if (!made || !stores.events || !stores.contacts)
        return Error{std::string(modules::kEdsModule) +
                     " refused this agent (built from another version?)"};
    return stores;
}

}  // namespace

PersonalStoresModule::PersonalStoresModule(std::string directory,
                                           modules::PersonalStoresOptions options)
    : directory_(std::move(directory)), options_(std::move(options)) {}

const modules::PersonalStores& PersonalStoresModule::stores() {
    std::call_once(once_, [this] { load(); });
    return stores_;
}

bool PersonalStoresModule::availableSoFar() const {
    return !loaded_.load(std::memory_order_acquire) || stores_.events->isAvailable();
}

void PersonalStoresModule::load() {
    auto loaded = loadStores(directory_, options_);
    if (loaded) {
        stores_ = std::move(*loaded);
    } else {
        logLine("Calendars and contacts unavailable: " + loaded.error().description);
        stores_.events = std::make_shared<UnavailableEventStore>(kNotLoaded);
        stores_.contacts = std::make_shared<UnavailableContactStore>(kNotLoaded);
    }
    loaded_.store(true, std::memory_order_release);
}

Result<bool> LazyEventStore::requestEventAccess() {
    return store().requestEventAccess();
}

Result<bool> LazyEventStore::requestReminderAccess() {
    return store().requestReminderAccess();
}

std::vector<CalendarEvent> LazyEventStore::events(SystemTime start, SystemTime end) {
    return store().events(start, end);
}

std::optional<CalendarRef> LazyEventStore::defaultCalendarForNewEvents() {
    return store().defaultCalendarForNewEvents();
}

Status LazyEventStore::saveEvent(const NewEvent& event) {
    return store().saveEvent(event);
}

std::vector<Reminder> LazyEventStore::incompleteReminders() {
    return store().incompleteReminders();
}

Result<bool> LazyContactStore::requestAccess() {
    return store().requestAccess();
}

Status LazyContactStore::enumerateContacts(std::string_view nameQuery,
                                           const std::function<bool(Contact&&)>& visit) {
    return store().enumerateContacts(nameQuery, visit);
}

}  // namespace daridu
