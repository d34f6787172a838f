#pragma once
// The system family on the simulated desktop, with script waits short enough for tests.

#include <memory>

#include "actions/automation/SystemBridge.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu::test {

inline Timings shortScriptTimings() {
    Timings timings;
    timings.appleScriptTimeout = std::chrono::milliseconds(200);
    timings.appleScriptTextTimeout = std::chrono::milliseconds(200);
    return timings;
}

struct SystemOn {
    explicit SystemOn(ToolTable tools = {}, Timings timings = shortScriptTimings())
        : scripts(std::make_shared<ScriptRunner>(desktop.scriptEngine, timings)),
          system(desktop.platform(std::move(tools)), scripts) {}
    SystemBridge* operator->() { return &system; }

    sim::SimDesktop desktop;
    std::shared_ptr<ScriptRunner> scripts;
    SystemBridge system;
};

}  // namespace daridu::test
