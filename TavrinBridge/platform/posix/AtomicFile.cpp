#include "platform/posix/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/posix/UniqueFd.hpp"

namespace daridu {

namespace {

std::optional<std::string> removeAndDescribe(const std::string& tmp, int err) {
    ::unlink(tmp.c_str());
    return std::string(std::strerror(err));
}

// Writes `content` into the temporary file, makes it durable and renames it over `path`, then
// makes the rename durable too. The temporary file is removed on any failure.
std::optional<std::string> writeAndRename(UniqueFd fd, const std::string& tmp,
                                          const std::string& path, std::string_view content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return removeAndDescribe(tmp, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return removeAndDescribe(tmp, errno);
    if (::close(fd.release()) != 0) return removeAndDescribe(tmp, errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return removeAndDescribe(tmp, errno);
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.valid()) ::fsync(dirFd.get());
    return std::nullopt;
}

// A new file next to `path` under a name nobody uses yet, created with `mode` less the umask.
UniqueFd createTemporarySibling(const std::string& path, mode_t mode, std::string& tmp, int& err) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = path + ".";
        for (int i = 0; i < 6; ++i) tmp.push_back(kLetters[pick(random)]);
        UniqueFd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd.valid()) return fd;
        if (errno != EEXIST) break;
    }
    err = errno;
    return UniqueFd();
}

}  // namespace

std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view content,
                                               mode_t mode) {
    std::string tmp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd.valid()) return std::string(std::strerror(errno));
    if (::fchmod(fd.get(), mode) != 0) return removeAndDescribe(tmp, errno);
    return writeAndRename(std::move(fd), tmp, path, content);
}

std::optional<std::string> replaceFileContents(const std::string& path, std::string_view content) {
    struct stat existing {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    std::string tmp;
    int err = 0;
    UniqueFd fd = createTemporarySibling(path, 0666, tmp, err);
    if (!fd.valid()) return std::string(std::strerror(err));
    if (replacing) {
        // Best effort: a file owned by someone else cannot be given back to them.
        [[maybe_unused]] const int owned = ::fchown(fd.get(), existing.st_uid, existing.st_gid);
        if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return removeAndDescribe(tmp, errno);
    }
    return writeAndRename(std::move(fd), tmp, path, content);
}

std::optional<std::string> makeDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return std::nullopt;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return std::string(std::strerror(errno));
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::string(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return std::string(std::strerror(ENOTDIR));
    return std::nullopt;
}

std::optional<std::string> readWholeFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace daridu
