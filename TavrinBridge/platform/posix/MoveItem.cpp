/*
 * Moves, copies and removes items that are each given as a folder handle and a name.
 * moveWithoutReplacing tries renameWithoutReplacing first and, only on EXDEV, falls back to
 * copyItem and then removeItem on the source. Copying and removal both recurse: entryNames lists a
 * folder, openFolder opens it as the handle for the next level, and every open or stat uses
 * no-follow flags, so links are handled as links.
 */
#include "platform/posix/MoveItem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/posix/UniqueFd.hpp"

namespace daridu {
namespace {

// Closing the DIR stream also closes the descriptor that fdopendir took over.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names a folder holds, "." and ".." left out.
Result<std::vector<std::string>> entryNames(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Error::fromErrno(errno);
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    // When fdopendir fails, the descriptor still belongs to this code and is closed by hand; on
    // success the DIR owns it.
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return Error::fromErrno(err);
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;  // readdir tells the end from a failure only through errno
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return Error::fromErrno(errno);
            return names;
        }
        const std::string_view n = entry->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
}

Result<UniqueFd> openFolder(int folder, const std::string& name) {
    UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return Error::fromErrno(errno);
    return fd;
}

Status copyBytes(int from, int to) {
    // Reads 64 KiB at a time; a short write resumes at `done` until the whole chunk is out, and
    // EINTR retries the same call.
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        if (n == 0) return {};
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return Error::fromErrno(errno);
            }
            done += w;
        }
    }
}

Status copyOne(int fromFolder, const std::string& fromName, int toFolder,
               const std::string& toName) {
    struct stat st {};
    if (::fstatat(fromFolder, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromErrno(errno);
    const mode_t bits = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
        // Sized from the link's recorded length plus one byte; readlinkat writes no terminator, so
        // the text is built from the returned count n.
        std::vector<char> target(static_cast<std::size_t>(st.st_size) + 1);
        const ssize_t n = ::readlinkat(fromFolder, fromName.c_str(), target.data(), target.size());
        if (n < 0) return Error::fromErrno(errno);
        const std::string text(target.data(), static_cast<std::size_t>(n));
        if (::symlinkat(text.c_str(), toFolder, toName.c_str()) != 0)
            return Error::fromErrno(errno);
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        // Writable by us while it fills; its own bits at the end.
        if (::mkdirat(toFolder, toName.c_str(), bits | S_IRWXU) != 0)
            return Error::fromErrno(errno);
        auto names = entryNames(fromFolder, fromName);
        if (!names) return names.error();
        auto from = openFolder(fromFolder, fromName);
        if (!from) return from.error();
        auto to = openFolder(toFolder, toName);
        if (!to) return to.error();
        for (const auto& name : *names)
            if (auto copied = copyOne(from->get(), name, to->get(), name); !copied) return copied;
        // Applied only after the children are in, since bits without owner write (0555, say) would
        // have blocked creating them.
        if (::fchmod(to->get(), bits) != 0) return Error::fromErrno(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) return Error::fromErrno(ENOTSUP);
    UniqueFd in(::openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) return Error::fromErrno(errno);
    // O_EXCL turns an existing target into an error, and the file starts as owner-only 0600 until
    // fchmod sets the source's bits once the data is in.
    UniqueFd out(::openat(toFolder, toName.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!out.valid()) return Error::fromErrno(errno);
    if (auto copied = copyBytes(in.get(), out.get()); !copied) return copied;
    if (::fchmod(out.get(), bits) != 0) return Error::fromErrno(errno);
    // close can report a write error that surfaced late, so its result is checked; release stops
    // UniqueFd from closing the descriptor again.
    if (::close(out.release()) != 0) return Error::fromErrno(errno);
    return {};
}

}  // namespace

Status copyItem(int fromFolder, const std::string& fromName, int toFolder,
                const std::string& toName) {
    struct stat st {};
    // Checked first so that the cleanup below never removes an item that was already there; a link
    // counts as existing because it is not followed.
    if (::fstatat(toFolder, toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Error::fromErrno(EEXIST);
    auto copied = copyOne(fromFolder, fromName, toFolder, toName);
    if (!copied) {
        // Best effort: what failed to copy may also fail to go.
        [[maybe_unused]] const auto removed = removeItem(toFolder, toName);
    }
    return copied;
}

Status removeItem(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromErrno(errno);
    // A folder is emptied depth first through its own handle and then removed with AT_REMOVEDIR;
    // any other item, a link included, is unlinked itself.
    if (S_ISDIR(st.st_mode)) {
        auto names = entryNames(folder, name);
        if (!names) return names.error();
        auto inner = openFolder(folder, name);
        if (!inner) return inner.error();
        for (const auto& entry : *names)
            if (auto removed = removeItem(inner->get(), entry); !removed) return removed;
        if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return Error::fromErrno(errno);
        return {};
    }
    if (::unlinkat(folder, name.c_str(), 0) != 0) return Error::fromErrno(errno);
    return {};
}

Status moveWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                            const std::string& toName) {
    auto renamed = renameWithoutReplacing(fromFolder, fromName, toFolder, toName);
    // Success, and any failure other than EXDEV (EEXIST included), is returned as it is; only a
    // move across file systems goes on.
    if (renamed || renamed.error().code != EXDEV) return renamed;
    // Another file system: a full copy, then the original goes. The original stays whenever the
    // copy did not complete.
    if (auto copied = copyItem(fromFolder, fromName, toFolder, toName); !copied) return copied;
    return removeItem(fromFolder, fromName);
}

}  // namespace daridu
