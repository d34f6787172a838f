/*
 * Moves items into a freedesktop.org Trash folder. recycle reaches the Trash through folder
 * handles opened from the root one level at a time, and makes files/ and info/ when they are
 * missing. For each candidate name it first creates the .trashinfo record exclusively and only
 * then moves the item, so the record claims the name. Folders are opened at the path the
 * constructor resolved once, while returned paths use the directory as given.
 */
#include "platform/linux/FreedesktopTrash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/MoveItem.hpp"
#include "platform/posix/OpenBeneath.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {
namespace {

// Once this many names are taken, recycle gives up with EEXIST.
constexpr int kMaxNames = 10000;

// Local time to the second, with no zone, used as the info record's DeletionDate.
std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

Status writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // Loops over short writes and retries on EINTR.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// `path` with every link on its existing part resolved; the part that does not exist yet is
// kept as written.
std::string resolveExisting(const std::string& path) {
    std::string head = path;
    std::string tail;
    // Example: for /home/u/.local/share/Trash with no Trash folder yet, realpath fails and /Trash
    // moves to the tail. The parent then resolves, and /Trash is added back to it.
    while (!head.empty() && head != "/") {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(head.c_str(), nullptr),
                                                         &std::free);
        if (real) return std::string(real.get()) + tail;
        const auto slash = head.rfind('/');
        if (slash == std::string::npos) return path;
        tail = head.substr(slash) + tail;
        head.erase(slash);
    }
    return tail.empty() ? "/" : tail;
}

// The folder `name` in `folder`, made (mode 0700) when missing; a link there is refused.
Result<UniqueFd> openOrMakeFolder(int folder, const std::string& name) {
    auto opened = openBeneath(folder, name, namingFlags() | O_DIRECTORY);
    // Only a missing folder is made. EEXIST from mkdirat means a folder appeared in the meantime,
    // and it is then opened like any other.
    if (opened || opened.error().code != ENOENT) return opened;
    if (::mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST)
        return Error::fromErrno(errno);
    return openBeneath(folder, name, namingFlags() | O_DIRECTORY);
}

// The folder at the absolute `path`, each missing folder on the way made, no link followed.
Result<UniqueFd> openFolderChain(const std::string& path) {
    UniqueFd current(::open("/", namingFlags() | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) return Error::fromErrno(errno);
    std::size_t start = 1;
    while (start < path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        // Empty components from doubled slashes are skipped, so /a//b opens a and then b.
        if (slash > start) {
            auto next = openOrMakeFolder(current.get(), path.substr(start, slash - start));
            if (!next) return next.error();
            current = std::move(*next);
        }
        start = slash + 1;
    }
    return current;
}

}  // namespace

FreedesktopTrash::FreedesktopTrash(std::string directory)
    : directory_(std::move(directory)), resolved_(resolveExisting(directory_)) {}

std::string FreedesktopTrash::defaultPath() {
    return xdg::dataHome() + "/Trash";
}

// Example with n = 2: report.pdf gives report.2.pdf, archive.tar.gz gives archive.tar.2.gz, and
// .profile gives .profile.2.
std::string FreedesktopTrash::numberedName(const std::string& name, int n) {
    const auto dot = name.rfind('.');
    // A leading dot (".profile") marks a hidden name, not an extension.
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

// Percent-encodes every byte except unreserved characters and the slash, so a space becomes %20.
// The bytes are unsigned, so each nibble indexes kHex in the range 0 to 15.
std::string FreedesktopTrash::encodePath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

Result<std::string> FreedesktopTrash::recycle(const TrashItem& item) {
    std::string original = item.path;
    while (original.size() > 1 && original.back() == '/') original.pop_back();
    if (item.name.empty() || item.name.find('/') != std::string::npos || original.empty() ||
        original.front() != '/' || resolved_.empty() || resolved_.front() != '/')
        return Error::fromErrno(EINVAL);

    auto trash = openFolderChain(resolved_);
    if (!trash) return trash.error();
    auto files = openOrMakeFolder(trash->get(), "files");
    if (!files) return files.error();
    auto info = openOrMakeFolder(trash->get(), "info");
    if (!info) return info.error();

    const std::string record =
        "[Trash Info]\nPath=" + encodePath(original) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n <= kMaxNames; ++n) {
        // The plain name is tried first, then numbered names starting from 2.
        const std::string candidate = n == 1 ? item.name : numberedName(item.name, n);
        const std::string infoName = candidate + ".trashinfo";
        // The info file comes first and reserves the name; the desktop ignores an item in
        // files/ without one.
        UniqueFd fd(::openat(info->get(), infoName.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            // O_EXCL fails with EEXIST on a taken name, which moves on to the next candidate.
            if (errno == EEXIST) continue;
            return Error::fromErrno(errno);
        }
        auto written = writeAll(fd.get(), record);
        // release hands the descriptor over, so that the close error can be checked and the
        // descriptor is not closed twice.
        if (written && ::close(fd.release()) != 0) written = Error::fromErrno(errno);
        // A record that could not be written is removed, so that it does not hold the name.
        if (!written) {
            ::unlinkat(info->get(), infoName.c_str(), 0);
            return written.error();
        }
        auto moved = moveWithoutReplacing(item.folder, item.name, files->get(), candidate);
        // The returned path is under the directory as given, not under its resolved form.
        if (moved) return directory_ + "/files/" + candidate;
        ::unlinkat(info->get(), infoName.c_str(), 0);
        // A leftover item under this name without its info file: take the next name.
        if (moved.error().code == EEXIST) continue;
        return moved.error();
    }
    return Error::fromErrno(EEXIST);
}

}  // namespace daridu
