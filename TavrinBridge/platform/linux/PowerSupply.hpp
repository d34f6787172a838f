#pragma once
// The computer's battery as the kernel's power-supply class shows it
// (/sys/class/power_supply), described the way the power-source service describes its first
// power source: "Current Capacity" (percent), "Power Source State" ("AC Power" while mains power
// is connected, charging or full; "Battery Power" while running on the battery), "Name", "Type".

#include <optional>
#include <string>

#include "base/DynamicValue.hpp"

namespace daridu {

inline constexpr const char* kPowerSupplyRoot = "/sys/class/power_supply";

// The first system battery under `root` in name order (peripheral batteries such as a
// mouse's are left out); none when the computer has no battery.
std::optional<DynamicMap> readFirstPowerSource(const std::string& root = kPowerSupplyRoot);

}  // namespace daridu
