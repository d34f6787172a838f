#include "app/InstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/DefaultsFile.hpp"
#include "platform/posix/AtomicFile.hpp"

namespace daridu::cli {

std::string InstanceLock::defaultPath() {
    const std::string settings = DefaultsFile::defaultPath();
    return settings.substr(0, settings.rfind('/')) + "/agent.lock";
}

std::variant<InstanceLock, InstanceLock::Busy, std::string> InstanceLock::acquire(
    const std::string& path) {
    if (const auto slash = path.rfind('/'); slash != std::string::npos && slash > 0)
        if (auto made = makeFolders(path.substr(0, slash), 0700); !made)
            return path + ": " + made.error().description;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return path + ": " + std::strerror(errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Busy{};
        return path + ": " + std::strerror(errno);
    }
    return InstanceLock(std::move(fd));
}

}  // namespace daridu::cli
