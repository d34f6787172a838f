#pragma once
// Host facts on Linux: the battery from the kernel's power-supply class, the home volume from
// statvfs, the pretty host name from /etc/machine-info, the account name from the user
// database, the system's PRETTY_NAME from os-release, and the time since boot.

#include <string>
#include <vector>

#include "platform/HostFacts.hpp"

namespace daridu {

// Where the facts are read; tests point them at files of their own.
struct HostFactSources {
    std::string powerSupplyRoot = "/sys/class/power_supply";
    std::vector<std::string> osReleaseFiles = {"/etc/os-release", "/usr/lib/os-release"};
    std::string machineInfoFile = "/etc/machine-info";
};

class LinuxHostFacts final : public HostFacts {
  public:
    using Sources = HostFactSources;

    explicit LinuxHostFacts(std::string homeDirectory, Sources sources = {})
        : home_(std::move(homeDirectory)), sources_(std::move(sources)) {}

    std::optional<DynamicMap> firstPowerSource() override;
    std::optional<VolumeSizes> homeVolume() override;
    std::optional<std::string> localizedHostName() override;
    std::string networkHostName() override;
    std::string userName() override;
    std::string osVersion() override;
    double uptimeSeconds() override;

  private:
    std::string home_;
    Sources sources_;
};

}  // namespace daridu
