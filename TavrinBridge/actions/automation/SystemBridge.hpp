#pragma once
// System tasks. For now: keeping the computer awake while the agent runs.

#include <mutex>
#include <optional>

#include "core/ActionRegistry.hpp"
#include "platform/ToolTable.hpp"
#include "platform/posix/ChildProcess.hpp"

namespace daridu {

class SystemBridge {
  public:
    explicit SystemBridge(ToolTable tools) : tools_(std::move(tools)) {}
    // A keep-awake process still held is ended with the agent.
    ~SystemBridge() = default;

    // {"enable": false} lets the computer sleep; anything else keeps it awake.
    ActionResult keepAwake(const ActionParams& params);

    static void addActions(ActionRegistry& registry, std::shared_ptr<SystemBridge> self);

  private:
    ToolTable tools_;
    std::mutex keepAwakeLock_;  // one keep-awake call at a time
    std::optional<ChildProcess> caffeinateProcess_;
};

}  // namespace daridu
