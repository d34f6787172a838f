#include "actions/ActionFamilies.hpp"

#include "actions/automation/SystemBridge.hpp"

namespace daridu {

ActionHandlers makeActionHandlers(const Platform& platform, const Timings& /*timings*/) {
    ActionHandlers handlers;
    auto system = std::make_shared<SystemBridge>(platform.tools);
    system->addActions(handlers, system);
    return handlers;
}

}  // namespace daridu
