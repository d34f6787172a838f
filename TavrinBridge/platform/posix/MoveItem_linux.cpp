// Linux: renameat2 with RENAME_NOREPLACE refuses an existing target in the same step as the
// rename. File systems that cannot refuse (EINVAL) get a test and a plain rename.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/MoveItem.hpp"

namespace daridu {

Status renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                              const std::string& toName) {
    if (::renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    const int err = errno;
    // EINVAL also means "this file system cannot refuse replacing": the plain rename reports a
    // real EINVAL (a folder into itself) again.
    if (err != EINVAL && err != ENOSYS) return Error::fromErrno(err);
    struct stat st {};
    if (::fstatat(toFolder, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Error::fromErrno(EEXIST);
    if (::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) != 0)
        return Error::fromErrno(errno);
    return {};
}

}  // namespace daridu
