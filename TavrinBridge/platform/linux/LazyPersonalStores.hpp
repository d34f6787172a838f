#pragma once
// The calendars, task lists and address books before their module is loaded: stores that open
// the Evolution Data Server module (daridu-eds.so) on the first personal-data request and then
// pass every call to the module's stores. When the module cannot be loaded they answer as
// stores that are unavailable, and the log says once why.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/ModuleAbi.hpp"

namespace daridu {

// The module's stores, loaded once for the proxies that share this object.
class PersonalStoresModule {
  public:
    explicit PersonalStoresModule(std::string directory,
                                  modules::PersonalStoresOptions options = {});

    // Loads the module on the first call; the stores that say unavailable when it did not load.
    const modules::PersonalStores& stores();
    // Whether the stores were loaded and are usable; true before the first call (nothing has
    // been tried yet, and finding out would load the module).
    bool availableSoFar() const;

  private:
    void load();

    std::string directory_;
    modules::PersonalStoresOptions options_;
    std::once_flag once_;
    std::atomic<bool> loaded_ = false;
    modules::PersonalStores stores_;
};

class LazyEventStore final : public EventStore {
  public:
    explicit LazyEventStore(std::shared_ptr<PersonalStoresModule> module)
        : module_(std::move(module)) {}

    bool isAvailable() const override { return module_->availableSoFar(); }
    Result<bool> requestEventAccess() override;
    Result<bool> requestReminderAccess() override;
    std::vector<CalendarEvent> events(SystemTime start, SystemTime end) override;
    std::optional<CalendarRef> defaultCalendarForNewEvents() override;
    Status saveEvent(const NewEvent& event) override;
    std::vector<Reminder> incompleteReminders() override;

  private:
    EventStore& store() { return *module_->stores().events; }
    std::shared_ptr<PersonalStoresModule> module_;
};

class LazyContactStore final : public ContactStore {
  public:
    explicit LazyContactStore(std::shared_ptr<PersonalStoresModule> module)
        : module_(std::move(module)) {}

    bool isAvailable() const override { return module_->availableSoFar(); }
    Result<bool> requestAccess() override;
    Status enumerateContacts(std::string_view nameQuery,
                             const std::function<bool(Contact&&)>& visit) override;

  private:
    ContactStore& store() { return *module_->stores().contacts; }
    std::shared_ptr<PersonalStoresModule> module_;
};

}  // namespace daridu
