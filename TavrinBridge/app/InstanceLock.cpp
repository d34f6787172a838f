/*
 * Takes the single-instance lock. It creates the lock file's parent folders, opens or creates the
 * file without following a symlink, and holds a non-blocking exclusive flock for as long as the
 * returned object lives.
 */
#include "app/InstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/posix/AtomicFile.hpp"

namespace daridu::cli {

Result<InstanceLock> InstanceLock::acquire(const std::string& path) {
    if (const auto slash = path.rfind('/'); slash != std::string::npos && slash > 0)
        if (auto made = makeFolders(path.substr(0, slash), 0700); !made)
            return Error{path.substr(0, slash) + ": " + made.error().description,
                         made.error().code};
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return Error::fromErrno(errno, path);
    // LOCK_NB makes a lock already held elsewhere fail at once with EWOULDBLOCK, which isBusy
    // recognises, instead of waiting for it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Error{path + " is locked by another agent", EWOULDBLOCK};
        return Error::fromErrno(errno, path);
    }
    return InstanceLock(std::move(fd));
}

}  // namespace daridu::cli
