#pragma once
// Facts about the computer for the system summary: power, the home volume, names, the
// operating system and how long it has run.

#include <cstdint>
#include <optional>
#include <string>

#include "base/DynamicValue.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

struct VolumeSizes {
    // In bytes; none when the system did not say.
    std::optional<std::int64_t> freeBytes;
    std::optional<std::int64_t> totalBytes;
};

class HostFacts : public PlatformService {
  public:
    // The description of the first power source, keyed the way the power-source service keys
    // it: "Current Capacity" (an integer percentage), "Power Source State" ("AC Power" or
    // "Battery Power"), and others. None on a computer without a power source.
    virtual std::optional<DynamicMap> firstPowerSource() = 0;
    // The volume holding the user's home directory; none when it cannot be read.
    virtual std::optional<VolumeSizes> homeVolume() = 0;
    // The name the person gave the computer; none when it has none.
    virtual std::optional<std::string> localizedHostName() = 0;
    // The network host name of this process's system.
    virtual std::string networkHostName() = 0;
    // The short account name of the user the agent runs as.
    virtual std::string userName() = 0;
    // The operating system's human-readable version text.
    virtual std::string osVersion() = 0;
    virtual double uptimeSeconds() = 0;
};

}  // namespace daridu
