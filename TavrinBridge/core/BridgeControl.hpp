#pragma once
// What a person's own tools ask of the agent: its status, a setting read or changed, a pairing
// started or forgotten. The command line asks the running agent over its control socket, or a
// manager of its own over the stored settings; a settings window and a dashboard next. Every
// call runs on the manager's main loop.
//
// The same operations as requests and replies (JSON lines on the control socket):
//   {"command":"status"} | {"command":"get","key":K} | {"command":"set","key":K,"value":V}
//   {"command":"unpair"} | {"command":"pair"}
//   Each may name "settingsFile", the settings the asker means: an agent that keeps other
//   settings refuses, so that a change never lands on the wrong agent.
//   -> {"ok":true,"value":...} or {"ok":false,"error":"text"}

#include <string>
#include <string_view>

#include "base/DynamicValue.hpp"
#include "base/Result.hpp"

namespace daridu {

class BridgeManager;

namespace control {

// Every observable field under its name, and "settingsFile": where this agent keeps its
// settings.
DynamicMap status(const BridgeManager& manager);

// One setting's value.
Result<DynamicValue> get(const BridgeManager& manager, std::string_view key);

// Assigns a setting from a value of its kind (for a boolean also "on", "false", ...), then saves
// unless the assignment saves by itself. Returns the value now held.
Result<DynamicValue> set(BridgeManager& manager, std::string_view key, const DynamicValue& value);

// Starts a pairing and returns the code to enter on the dashboard; refused when paired.
Result<std::string> pair(BridgeManager& manager);

// Forgets the pairing (the service is told when connected).
void unpair(BridgeManager& manager);

// One request in the form above, answered in the reply form.
DynamicMap perform(BridgeManager& manager, const DynamicMap& request);

}  // namespace control
}  // namespace daridu
