#include "actions/automation/SystemBridge.hpp"

#include "actions/ToolSpawn.hpp"

namespace daridu {

ActionResult SystemBridge::keepAwake(const ActionParams& params) {
    std::lock_guard lock(keepAwakeLock_);
    if (params.boolean("enable") == false) {
        if (caffeinateProcess_) caffeinateProcess_->terminate();
        caffeinateProcess_.reset();
        return DynamicMap{{"status", "normal"}, {"message", "Computer can sleep normally"}};
    }
    // Holding a handle means awake, whether or not that process still runs.
    if (caffeinateProcess_) return DynamicMap{{"status", "already_awake"}};
    // Waited for the lock past the time its answer was due: nothing is started that nobody
    // asked for any more.
    if (params.stopToken().stop_requested()) return errorResult("Keep-awake request withdrawn");

    auto options = toolSpawnOptions(tools_.keepAwake);
    options.stdoutMode = Stdio::Null;
    options.stderrMode = Stdio::Null;
    auto started = ChildProcess::spawn(options);
    if (!started) return errorResult("Failed to start caffeinate: " + started.error().description);
    caffeinateProcess_.emplace(std::move(*started));
    return DynamicMap{{"status", "awake"},
                      {"message", "Computer will stay awake while Daridu is running"}};
}

void SystemBridge::addActions(ActionRegistry& registry, std::shared_ptr<SystemBridge> self) {
    registry.add(ActionId::SystemKeepAwake, &SystemBridge::keepAwake, self);
}

}  // namespace daridu
