// Linux: openat2 resolves the whole path in the kernel, refusing links and ways out of the
// folder in one call; kernels before 5.6 get the walk.

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/OpenBeneath.hpp"

namespace daridu {
namespace {

// The kernel lets ".." through while it stays below the folder; the contract refuses every one.
bool stepsUp(std::string_view relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        if (relative.substr(start, slash - start) == "..") return true;
        start = slash + 1;
    }
    return false;
}

}  // namespace

int namingFlags() {
    return O_PATH;
}

Result<UniqueFd> openBeneath(int folder, std::string_view relative, int flags, mode_t mode) {
    if (stepsUp(relative)) return Error::fromErrno(ELOOP);
    const std::string path = relative.empty() ? std::string(".") : std::string(relative);
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        const int err = errno;
        if (err == EINTR) continue;
        // A rename elsewhere during the lookup: the kernel asks for another try.
        if (err == EAGAIN && attempt < 8) continue;
        if (err == ENOSYS || err == EPERM) return openBeneathByWalk(folder, relative, flags, mode);
        // EXDEV is the kernel's word for a way out of the folder.
        return Error::fromErrno(err == EXDEV ? ELOOP : err);
    }
}

}  // namespace daridu
