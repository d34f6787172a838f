/*
 * Fills a FileStatus for a path and returns errno on failure; Links decides whether a final
 * symbolic link is followed. Where statx with birth time exists, it asks for the basic fields plus
 * creation time. Otherwise it uses stat or lstat, and only Apple systems give a creation time
 * there.
 */
#include "platform/posix/FileStatus.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace daridu {

std::variant<FileStatus, int> fileStatus(const std::string& path, Links links) {
    FileStatus out;
#ifdef STATX_BTIME
    struct statx sx {};
    const int flags = links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return errno;
    out.mode = sx.stx_mode;
    out.size = static_cast<std::int64_t>(sx.stx_size);
    out.owner = sx.stx_uid;
    out.group = sx.stx_gid;
    out.modified = {static_cast<time_t>(sx.stx_mtime.tv_sec), sx.stx_mtime.tv_nsec};
    // The mask says whether the file system actually returned a birth time; without one, created
    // is left as it was.
    if (sx.stx_mask & STATX_BTIME)
        out.created = timespec{static_cast<time_t>(sx.stx_btime.tv_sec), sx.stx_btime.tv_nsec};
#else
    struct stat st {};
    const int rc = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return errno;
    out.mode = st.st_mode;
    out.size = static_cast<std::int64_t>(st.st_size);
    out.owner = st.st_uid;
    out.group = st.st_gid;
#if defined(__APPLE__)
    out.modified = st.st_mtimespec;
    out.created = st.st_birthtimespec;
#else
    // On this path no creation time is known, so created keeps its default.
    out.modified = st.st_mtim;
#endif
#endif
    return out;
}

}  // namespace daridu
