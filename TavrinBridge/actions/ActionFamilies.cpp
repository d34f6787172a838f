#include "actions/ActionFamilies.hpp"

#include "actions/automation/ScriptRunner.hpp"
#include "actions/automation/SystemBridge.hpp"
#include "actions/files/FileBridge.hpp"
#include "actions/shell/ShellBridge.hpp"

namespace daridu {

ActionHandlers makeActionHandlers(const Platform& platform, const Timings& timings,
                                  std::stop_token stop) {
    ActionHandlers handlers;
    auto scripts = std::make_shared<ScriptRunner>(platform.scriptEngine, timings, stop);
    auto system = std::make_shared<SystemBridge>(platform, scripts);
    system->addActions(handlers, system);
    auto shell = std::make_shared<ShellBridge>(platform.tools.shell, platform.homeDirectory,
                                               timings, ShellBridge::Clock::now, stop);
    shell->addActions(handlers, shell);
    auto files =
        std::make_shared<FileBridge>(platform.homeDirectory, platform.tools, platform.trash, stop);
    files->addActions(handlers, files);
    return handlers;
}

}  // namespace daridu
