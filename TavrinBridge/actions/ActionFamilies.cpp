#include "actions/ActionFamilies.hpp"

#include "actions/automation/SystemBridge.hpp"
#include "actions/files/FileBridge.hpp"
#include "actions/personal/CalendarBridge.hpp"
#include "actions/personal/ContactsBridge.hpp"
#include "actions/personal/RemindersBridge.hpp"
#include "actions/shell/ShellBridge.hpp"

namespace daridu {

ActionHandlers makeActionHandlers(const Platform& platform, const Timings& timings,
                                  std::stop_token stop) {
    ActionHandlers handlers;
    auto system = std::make_shared<SystemBridge>(platform.tools);
    system->addActions(handlers, system);
    auto shell = std::make_shared<ShellBridge>(platform.tools.shell, platform.homeDirectory,
                                               timings, ShellBridge::Clock::now, stop);
    shell->addActions(handlers, shell);
    auto files =
        std::make_shared<FileBridge>(platform.homeDirectory, platform.tools, platform.trash, stop);
    files->addActions(handlers, files);
    auto calendar = std::make_shared<CalendarBridge>(platform.eventStore);
    calendar->addActions(handlers, calendar);
    auto reminders = std::make_shared<RemindersBridge>(platform.eventStore);
    reminders->addActions(handlers, reminders);
    auto contacts = std::make_shared<ContactsBridge>(platform.contactStore);
    contacts->addActions(handlers, contacts);
    return handlers;
}

}  // namespace daridu
