#pragma once
// The commands the command line gives a manager, the same whether the manager is the running
// agent's (over the control socket) or one built just to work on the stored settings.
//
// Requests and replies are JSON objects:
//   {"command":"status"} | {"command":"get","key":K} | {"command":"set","key":K,"value":"text"}
//   {"command":"unpair"} | {"command":"pair"}
//   -> {"ok":true,"value":...} or {"ok":false,"error":"text"}

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/DynamicValue.hpp"
#include "core/BridgeManager.hpp"

namespace daridu::cli {

// Every setting the command line reads, in the order it lists them.
std::vector<std::string_view> settingKeys();

// "true"/"on"/"yes"/"1" and their opposites.
std::optional<bool> parseBoolean(std::string_view text);

// Runs one request on the manager; must run on the manager's loop.
DynamicMap performControl(BridgeManager& manager, const DynamicMap& request);

}  // namespace daridu::cli
