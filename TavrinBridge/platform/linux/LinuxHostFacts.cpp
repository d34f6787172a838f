#include "platform/linux/LinuxHostFacts.hpp"

#include <limits.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/linux/EnvironmentFile.hpp"
#include "platform/linux/PowerSupply.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {

std::optional<DynamicMap> LinuxHostFacts::firstPowerSource() {
    return readFirstPowerSource(sources_.powerSupplyRoot);
}

std::optional<VolumeSizes> LinuxHostFacts::homeVolume() {
    struct statvfs fs {};
    if (home_.empty() || ::statvfs(home_.c_str(), &fs) != 0) return std::nullopt;
    const auto bytes = [&](fsblkcnt_t blocks) {
        const unsigned long long total = static_cast<unsigned long long>(blocks) * fs.f_frsize;
        return static_cast<std::int64_t>(std::min<unsigned long long>(total, LLONG_MAX));
    };
    // Free space as the user may use it (blocks reserved for root left out).
    return VolumeSizes{bytes(fs.f_bavail), bytes(fs.f_blocks)};
}

std::optional<std::string> LinuxHostFacts::localizedHostName() {
    const auto text = readWholeFile(sources_.machineInfoFile);
    if (!text) return std::nullopt;
    auto name = environmentFileValue(*text, "PRETTY_HOSTNAME");
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::string LinuxHostFacts::networkHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string LinuxHostFacts::userName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return found->pw_name;
    return {};
}

std::string LinuxHostFacts::osVersion() {
    for (const auto& file : sources_.osReleaseFiles) {
        const auto text = readWholeFile(file);
        if (!text) continue;
        if (auto name = environmentFileValue(*text, "PRETTY_NAME"); name && !name->empty())
            return *name;
    }
    struct utsname system {};
    if (::uname(&system) != 0) return "Linux";
    return std::string(system.sysname) + " " + system.release;
}

double LinuxHostFacts::uptimeSeconds() {
    // Time since boot, including time spent suspended, as uptime(1) counts it.
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace daridu
