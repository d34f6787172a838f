// Linux: statx, which also reports the creation time where the file system keeps one.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/FileStatus.hpp"

namespace daridu {
namespace {

// Asks for the basic attributes and the birth time in one call; the kernel leaves STATX_BTIME out
// of stx_mask when the file system keeps no birth time, and `created` then stays empty.
Result<FileStatus> statxAt(int folder, const char* name, int flags) {
    struct statx sx {};
    if (::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Error::fromErrno(errno);
    FileStatus out;
    out.mode = sx.stx_mode;
    out.size = static_cast<std::int64_t>(sx.stx_size);
    out.owner = sx.stx_uid;
    out.group = sx.stx_gid;
    out.modified = {static_cast<time_t>(sx.stx_mtime.tv_sec), sx.stx_mtime.tv_nsec};
    if (sx.stx_mask & STATX_BTIME)
        out.created = timespec{static_cast<time_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec};
    return out;
}

}  // namespace

Result<FileStatus> fileStatus(int fd) {
    // An empty name with AT_EMPTY_PATH makes statx describe the item `fd` itself refers to, an
    // O_PATH handle included.
    return statxAt(fd, "", AT_EMPTY_PATH);
}

Result<FileStatus> fileStatusAt(int folder, const std::string& name, Links links) {
    // statx follows a final link unless told not to, so Follow maps to no flag.
    return statxAt(folder, name.c_str(), links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

}  // namespace daridu
