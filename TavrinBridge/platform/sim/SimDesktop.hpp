#pragma once
// The simulated desktop: in-process, deterministic stand-ins for every platform service. Tests
// script them and read back what the agent did.

#include <memory>

#include "platform/Platform.hpp"
#include "platform/sim/MemoryCredentials.hpp"
#include "platform/sim/MemoryDefaults.hpp"
#include "platform/sim/SimAccessibility.hpp"
#include "platform/sim/SimAppLauncher.hpp"
#include "platform/sim/SimClipboard.hpp"
#include "platform/sim/SimClock.hpp"
#include "platform/sim/SimContactStore.hpp"
#include "platform/sim/SimEventRecorder.hpp"
#include "platform/sim/SimEventStore.hpp"
#include "platform/sim/SimHostFacts.hpp"
#include "platform/sim/SimLoginItems.hpp"
#include "platform/sim/SimScreen.hpp"
#include "platform/sim/SimScriptEngine.hpp"
#include "platform/sim/SimTrash.hpp"
#include "platform/sim/SimWorkspace.hpp"

namespace daridu::sim {

struct SimDesktop {
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::shared_ptr<MemoryCredentials> credentials = std::make_shared<MemoryCredentials>();
    std::shared_ptr<SimLoginItems> loginItems = std::make_shared<SimLoginItems>();
    std::shared_ptr<SimAccessibility> accessibility = std::make_shared<SimAccessibility>();
    std::shared_ptr<SimClock> clock = std::make_shared<SimClock>();
    // No applications run until a test lists them.
    std::shared_ptr<SimWorkspace> workspace = std::make_shared<SimWorkspace>();
    // Every posted event, stamped with this desktop's clock.
    std::shared_ptr<SimEventRecorder> events = std::make_shared<SimEventRecorder>(clock);
    // Refuses until a test gives it a folder.
    std::shared_ptr<SimTrash> trash = std::make_shared<SimTrash>();
    std::shared_ptr<SimScriptEngine> scriptEngine = std::make_shared<SimScriptEngine>();
    // No image until a test shows a desktop.
    std::shared_ptr<SimScreen> screen = std::make_shared<SimScreen>();
    std::shared_ptr<SimHostFacts> hostFacts = std::make_shared<SimHostFacts>();
    std::shared_ptr<SimAppLauncher> appLauncher = std::make_shared<SimAppLauncher>();
    // Used only while the script engine is switched off.
    std::shared_ptr<SimClipboard> clipboard = std::make_shared<SimClipboard>();
    std::shared_ptr<SimEventStore> eventStore = std::make_shared<SimEventStore>();
    std::shared_ptr<SimContactStore> contactStore = std::make_shared<SimContactStore>();

    // A platform whose services are this desktop's.
    Platform platform(ToolTable tools = {});
};

}  // namespace daridu::sim
