/*
 * Logs each register or unregister call in order; registration fails, leaving the status
 * unchanged, while refuse is set.
 */
#include "platform/sim/SimLoginItems.hpp"

namespace daridu::sim {

bool SimLoginItems::registerApp() {
    calls.push_back("register");
    if (refuse) return false;
    current = Status::Enabled;
    return true;
}

bool SimLoginItems::unregisterApp() {
    calls.push_back("unregister");
    current = Status::NotRegistered;
    return true;
}

}  // namespace daridu::sim
