#include "actions/ActionFamilies.hpp"

#include "actions/automation/ScriptRunner.hpp"
#include "actions/automation/SystemBridge.hpp"
#include "actions/files/FileBridge.hpp"
#include "actions/shell/ShellBridge.hpp"

namespace daridu {

ActionRegistry makeActionHandlers(const Platform& platform, const Timings& timings,
                                  std::stop_token stop) {
    ActionRegistry handlers;
    auto scripts = std::make_shared<ScriptRunner>(platform.scriptEngine, timings, stop);
    auto system = std::make_shared<SystemBridge>(platform, scripts);
    SystemBridge::addActions(handlers, system);
    auto shell = std::make_shared<ShellBridge>(platform.tools.shell, platform.homeDirectory,
                                               timings, ShellBridge::Clock::now, stop);
    ShellBridge::addActions(handlers, shell);
    auto files = std::make_shared<FileBridge>(platform.homeDirectory, platform.tools,
                                              platform.trash, stop, platform.paths.privatePaths());
    FileBridge::addActions(handlers, files);
    return handlers;
}

}  // namespace daridu
