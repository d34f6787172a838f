#include "actions/automation/SystemBridge.hpp"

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

    SpawnOptions options;
    options.path = tools_.keepAwake.path;
    options.args = tools_.keepAwake.args;
    options.stdoutMode = Stdio::Null;
    options.stderrMode = Stdio::Null;
    auto started = ChildProcess::spawn(options);
    if (auto* error = std::get_if<std::string>(&started))
        return errorResult("Failed to start caffeinate: " + *error);
    caffeinateProcess_.emplace(std::move(std::get<ChildProcess>(started)));
    return DynamicMap{{"status", "awake"},
                      {"message", "Computer will stay awake while Daridu is running"}};
}

void SystemBridge::addActions(ActionRegistry& registry, std::shared_ptr<SystemBridge> self) {
    registry.add(ActionId::SystemKeepAwake, &SystemBridge::keepAwake, self);
}

}  // namespace daridu
