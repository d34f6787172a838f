#include "platform/posix/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>
#include <utility>

#include "platform/posix/UniqueFd.hpp"

namespace daridu {
namespace {

// The temporary file: removed again unless it was renamed over the target.
class TemporaryFile {
  public:
    TemporaryFile(int folder, std::string name, UniqueFd fd)
        : folder_(folder), name_(std::move(name)), fd_(std::move(fd)) {}
    TemporaryFile(TemporaryFile&& other) noexcept
        : folder_(other.folder_),
          name_(std::move(other.name_)),
          fd_(std::move(other.fd_)),
          owned_(std::exchange(other.owned_, false)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (owned_) ::unlinkat(folder_, name_.c_str(), 0);
    }

    int fd() const { return fd_.get(); }
    Status close() {
        if (::close(fd_.release()) != 0) return Error::fromErrno(errno);
        return {};
    }
    Status renameTo(const std::string& target) {
        if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0)
            return Error::fromErrno(errno);
        owned_ = false;
        return {};
    }

  private:
    int folder_;
    std::string name_;
    UniqueFd fd_;
    bool owned_ = true;  // still ours to remove: not renamed over the target
};

// A new file beside `name` under a name nobody uses yet, created with `mode` less the umask.
Result<TemporaryFile> createTemporarySibling(int folder, const std::string& name, mode_t mode) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = name + ".";
        for (int i = 0; i < 6; ++i) tmp.push_back(kLetters[pick(random)]);
        UniqueFd fd(::openat(folder, tmp.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.valid()) return TemporaryFile(folder, std::move(tmp), std::move(fd));
        if (errno != EEXIST) break;
    }
    return Error::fromErrno(errno);
}

Status writeAll(int fd, std::string_view content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Writes `content` into a temporary file in `folder`, makes it durable and renames it over
// `name`, then makes the rename durable too. `mode`, when given, is the new file's mode; else an
// existing regular file's permission bits (and owner) are kept.
Status replaceIn(int folder, const std::string& name, std::string_view content,
                 std::optional<mode_t> mode) {
    struct stat existing {};
    const bool replacing = !mode &&
                           ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISREG(existing.st_mode);
    auto tmp = createTemporarySibling(folder, name, mode.value_or(0666));
    if (!tmp) return tmp.error();
    if (mode && ::fchmod(tmp->fd(), *mode) != 0) return Error::fromErrno(errno);
    if (replacing) {
        // Best effort: a file owned by someone else cannot be given back to them.
        [[maybe_unused]] const int owned = ::fchown(tmp->fd(), existing.st_uid, existing.st_gid);
        if (::fchmod(tmp->fd(), existing.st_mode & 07777) != 0) return Error::fromErrno(errno);
    }
    if (auto written = writeAll(tmp->fd(), content); !written) return written;
    if (::fsync(tmp->fd()) != 0) return Error::fromErrno(errno);
    if (auto closed = tmp->close(); !closed) return closed;
    if (auto renamed = tmp->renameTo(name); !renamed) return renamed;
    // A handle that only names the folder cannot be flushed: open it for reading first.
    UniqueFd flushable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (flushable.valid()) ::fsync(flushable.get());
    return {};
}

}  // namespace

Status writeAtomically(const std::string& path, std::string_view content, mode_t mode) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return Error::fromErrno(errno);
    return replaceIn(dir.get(), name, content, mode);
}

Status replaceFileContents(int folder, const std::string& name, std::string_view content) {
    return replaceIn(folder, name, content, std::nullopt);
}

Status makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return {};
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return Error::fromErrno(errno);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Error::fromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return Error::fromErrno(ENOTDIR);
    return {};
}

}  // namespace daridu
