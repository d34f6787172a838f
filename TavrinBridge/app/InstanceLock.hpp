#pragma once
// One agent per settings folder: an exclusive flock on a file beside the settings, held for as
// long as this object lives (and released by the system if the process dies).

#include <cerrno>
#include <string>

#include "base/Result.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu::cli {

class InstanceLock {
  public:
    // The lock, or why not: another process holds it (isBusy), or the system's description of
    // why the file could not be used.
    static Result<InstanceLock> acquire(const std::string& path);
    static bool isBusy(const Error& error) { return error.code == EWOULDBLOCK; }

  private:
    explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace daridu::cli
