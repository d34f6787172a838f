#include "platform/posix/OpenBeneath.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

namespace daridu {
namespace {

// The components of `relative`, "." dropped; nothing when it leaves the folder.
bool splitBelow(std::string_view relative, std::vector<std::string>& parts) {
    if (relative.starts_with('/')) return false;
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto slash = relative.find('/', start);
        if (slash == std::string_view::npos) slash = relative.size();
        const auto part = relative.substr(start, slash - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = slash + 1;
    }
    return true;
}

// Opens one component below `at` without following it. A handle that names a link is refused:
// O_NOFOLLOW alone would hand out the link itself.
Result<UniqueFd> openOne(int at, const std::string& name, int flags, mode_t mode) {
    UniqueFd fd(::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) return Error::fromErrno(errno == EMLINK ? ELOOP : errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Error::fromErrno(errno);
    if (S_ISLNK(st.st_mode)) return Error::fromErrno(ELOOP);
    return fd;
}

}  // namespace

Result<UniqueFd> openBeneathByWalk(int folder, std::string_view relative, int flags, mode_t mode) {
    std::vector<std::string> parts;
    if (!splitBelow(relative, parts)) return Error::fromErrno(ELOOP);
    if (parts.empty()) return openOne(folder, ".", flags, mode);
    UniqueFd current;
    int at = folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto next = openOne(at, parts[i], namingFlags() | O_DIRECTORY, 0);
        if (!next) {
            // A link where a folder was checked, rather than "not a folder".
            if (next.error().code == ENOTDIR) {
                struct stat st {};
                if (::fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode))
                    return Error::fromErrno(ELOOP);
            }
            return next.error();
        }
        current = std::move(*next);
        at = current.get();
    }
    return openOne(at, parts.back(), flags, mode);
}

}  // namespace daridu
