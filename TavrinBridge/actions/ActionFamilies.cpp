#include "actions/ActionFamilies.hpp"

#include "actions/automation/AccessibilityBridge.hpp"
#include "actions/automation/BrowserBridge.hpp"
#include "actions/automation/InputBridge.hpp"
#include "actions/automation/MailBridge.hpp"
#include "actions/automation/NotesBridge.hpp"
#include "actions/automation/ScriptRunner.hpp"
#include "actions/automation/ScriptedBrowser.hpp"
#include "actions/automation/SystemBridge.hpp"
#include "actions/files/FileBridge.hpp"
#include "actions/personal/CalendarBridge.hpp"
#include "actions/personal/ContactsBridge.hpp"
#include "actions/personal/RemindersBridge.hpp"
#include "actions/shell/ShellBridge.hpp"

namespace daridu {
namespace {

// The actions that see the screen or drive the keyboard, the pointer and the clipboard.
constexpr ActionId kDisplayActions[] = {
    ActionId::SystemScreenshot,
    ActionId::SystemClipboardRead,
    ActionId::SystemClipboardWrite,
    ActionId::ShellSessionTypeTo,
    ActionId::ShellSessionFocusTerminal,
    ActionId::InputMouseMove,
    ActionId::InputMouseClick,
    ActionId::InputMouseDrag,
    ActionId::InputKeyType,
    ActionId::InputKeyPress,
    ActionId::InputKeyCombo,
    ActionId::InputScroll,
};

}  // namespace

ActionRegistry makeActionHandlers(const Platform& platform, const Timings& timings,
                                  std::stop_token stop) {
    ActionRegistry handlers;
    auto scripts = std::make_shared<ScriptRunner>(platform.scriptEngine, timings, stop);
    auto system = std::make_shared<SystemBridge>(platform, scripts);
    SystemBridge::addActions(handlers, system);
    // The browser by script unless the platform reaches it another way.
    std::shared_ptr<WebBrowser> browser = platform.browser;
    if (!browser->isAvailable())
        browser = std::make_shared<ScriptedBrowser>(scripts, platform.appLauncher);
    BrowserBridge::addActions(handlers, std::make_shared<BrowserBridge>(browser, timings));
    MailBridge::addActions(handlers, std::make_shared<MailBridge>(scripts, timings));
    NotesBridge::addActions(handlers, std::make_shared<NotesBridge>(scripts, timings));
    const TerminalDesktop terminal{platform.workspace, platform.accessibility, platform.events,
                                   platform.clock};
    auto shell = std::make_shared<ShellBridge>(platform.tools.shell, platform.homeDirectory,
                                               timings, ShellBridge::Clock::now, stop, terminal);
    ShellBridge::addActions(handlers, shell);
    auto files = std::make_shared<FileBridge>(platform.homeDirectory, platform.tools,
                                              platform.trash, stop, platform.paths.privatePaths());
    FileBridge::addActions(handlers, files);
    auto accessibility = std::make_shared<AccessibilityBridge>(
        platform.accessibility,
        platform.accessibleApplications ? platform.accessibleApplications : platform.workspace,
        stop);
    AccessibilityBridge::addActions(handlers, accessibility);
    auto input = std::make_shared<InputBridge>(platform.events, platform.clock, timings, stop);
    InputBridge::addActions(handlers, input);
    auto calendar = std::make_shared<CalendarBridge>(platform.eventStore);
    CalendarBridge::addActions(handlers, calendar);
    auto reminders = std::make_shared<RemindersBridge>(platform.eventStore);
    RemindersBridge::addActions(handlers, reminders);
    auto contacts = std::make_shared<ContactsBridge>(platform.contactStore);
    ContactsBridge::addActions(handlers, contacts);
    if (!platform.desktopMissing.empty())
        for (const ActionId id : kDisplayActions)
            handlers.replace(id, [message = platform.desktopMissing](const ActionParams&) {
                return errorResult(message);
            });
    return handlers;
}

}  // namespace daridu
