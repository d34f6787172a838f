#pragma once
// The simulated desktop: in-process, deterministic stand-ins for every platform service. Tests
// script them and read back what the agent did.

#include <memory>

#include "platform/Platform.hpp"
#include "platform/sim/MemoryCredentials.hpp"
#include "platform/sim/MemoryDefaults.hpp"
#include "platform/sim/SimAccessibility.hpp"
#include "platform/sim/SimClock.hpp"
#include "platform/sim/SimContactStore.hpp"
#include "platform/sim/SimEventStore.hpp"
#include "platform/sim/SimLoginItems.hpp"
#include "platform/sim/SimTrash.hpp"

namespace daridu::sim {

struct SimDesktop {
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::shared_ptr<MemoryCredentials> credentials = std::make_shared<MemoryCredentials>();
    std::shared_ptr<SimLoginItems> loginItems = std::make_shared<SimLoginItems>();
    std::shared_ptr<SimAccessibility> accessibility = std::make_shared<SimAccessibility>();
    std::shared_ptr<SimClock> clock = std::make_shared<SimClock>();
    // Refuses until a test gives it a folder.
    std::shared_ptr<SimTrash> trash = std::make_shared<SimTrash>();
    std::shared_ptr<SimEventStore> eventStore = std::make_shared<SimEventStore>();
    std::shared_ptr<SimContactStore> contactStore = std::make_shared<SimContactStore>();

    // A platform whose services are this desktop's.
    Platform platform(ToolTable tools = {});
};

}  // namespace daridu::sim
