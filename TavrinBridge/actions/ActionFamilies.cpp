#include "actions/ActionFamilies.hpp"

#include "actions/automation/AccessibilityBridge.hpp"
#include "actions/automation/InputBridge.hpp"
#include "actions/automation/SystemBridge.hpp"
#include "actions/files/FileBridge.hpp"
#include "actions/shell/ShellBridge.hpp"

namespace daridu {

ActionHandlers makeActionHandlers(const Platform& platform, const Timings& timings,
                                  std::stop_token stop) {
    ActionHandlers handlers;
    auto system = std::make_shared<SystemBridge>(platform.tools);
    system->addActions(handlers, system);
    const TerminalDesktop terminal{platform.workspace, platform.accessibility, platform.events,
                                   platform.clock};
    auto shell = std::make_shared<ShellBridge>(platform.tools.shell, platform.homeDirectory,
                                               timings, ShellBridge::Clock::now, stop, terminal);
    shell->addActions(handlers, shell);
    auto files =
        std::make_shared<FileBridge>(platform.homeDirectory, platform.tools, platform.trash, stop);
    files->addActions(handlers, files);
    auto accessibility =
        std::make_shared<AccessibilityBridge>(platform.accessibility, platform.workspace, stop);
    accessibility->addActions(handlers, accessibility);
    auto input = std::make_shared<InputBridge>(platform.events, platform.clock, timings, stop);
    input->addActions(handlers, input);
    return handlers;
}

}  // namespace daridu
