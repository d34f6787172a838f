/*
 * Implements the in-memory settings store and login items, and assembles a Platform from a
 * SimDesktop. The Platform holds the desktop's own service objects through their shared pointers,
 * so tests read back everything the agent writes there.
 */
#include "platform/sim/SimPlatform.hpp"

namespace daridu::sim {

std::optional<DynamicValue> MemoryDefaults::object(std::string_view key) const {
    const auto* v = values.find(key);
    if (!v) return std::nullopt;
    return *v;
}

void MemoryDefaults::set(std::string_view key, DynamicValue value) {
    values.set(std::string(key), std::move(value));
}

void MemoryDefaults::remove(std::string_view key) {
    values.erase(key);
}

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

Platform SimDesktop::platform(ToolTable tools) {
    Platform p;
    p.defaults = defaults;
    p.credentials = credentials;
    p.loginItems = loginItems;
    p.tools = std::move(tools);
    // Captures the desktop rather than the flag's value, so a test that flips accessibilityTrusted
    // later changes what the platform reports.
    p.isAccessibilityTrusted = [this] { return accessibilityTrusted; };
    return p;
}

}  // namespace daridu::sim
