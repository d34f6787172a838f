#include "platform/posix/MoveItem.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace daridu {
namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A move to another file system: a full copy, then the original goes. A partial copy is
// removed again, and the original stays whenever the copy did not complete.
std::optional<std::string> copyThenRemove(const std::string& from, const std::string& to) {
    if (exists(to)) return std::string(std::strerror(EEXIST));
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return ec.message();
    }
    fs::remove_all(from, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> moveWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    const int err = errno;
    if (err == EXDEV) return copyThenRemove(from, to);
    // EINVAL also means "this file system cannot refuse replacing": fall through to the plain
    // rename, which reports a real EINVAL (a folder into itself) again.
    if (err != EINVAL && err != ENOSYS) return std::string(std::strerror(err));
#endif
    if (exists(to)) return std::string(std::strerror(EEXIST));
    if (::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
    if (errno == EXDEV) return copyThenRemove(from, to);
    return std::string(std::strerror(errno));
}

}  // namespace daridu
