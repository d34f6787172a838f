#pragma once
// One agent per settings folder: an exclusive flock on a file beside the settings, held for as
// long as this object lives (and released by the system if the process dies).

#include <string>
#include <variant>

#include "platform/posix/UniqueFd.hpp"

namespace daridu::cli {

class InstanceLock {
  public:
    struct Busy {};  // another process holds it

    // The lock, Busy, or the system's description of why the file could not be used.
    static std::variant<InstanceLock, Busy, std::string> acquire(const std::string& path);

    // agent.lock beside the settings file.
    static std::string defaultPath();

  private:
    explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace daridu::cli
