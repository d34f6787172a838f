#include "platform/linux/FreedesktopTrash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/MoveItem.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {
namespace {

constexpr int kMaxNames = 10000;

TrashFailure failure(int err) {
    return TrashFailure{std::strerror(err)};
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string FreedesktopTrash::defaultPath() {
    return xdg::dataHome() + "/Trash";
}

std::string FreedesktopTrash::numberedName(const std::string& name, int n) {
    const auto dot = name.rfind('.');
    // A leading dot (".profile") marks a hidden name, not an extension.
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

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

std::variant<std::string, TrashFailure> FreedesktopTrash::recycle(const std::string& path) {
    std::string original = path;
    while (original.size() > 1 && original.back() == '/') original.pop_back();
    const auto slash = original.rfind('/');
    const std::string name = slash == std::string::npos ? original : original.substr(slash + 1);
    if (name.empty() || original.front() != '/') return failure(EINVAL);

    const std::string filesDir = directory_ + "/files";
    const std::string infoDir = directory_ + "/info";
    for (const auto& dir : {filesDir, infoDir})
        if (auto error = makeDirectories(dir, 0700)) return TrashFailure{*error};

    const std::string info =
        "[Trash Info]\nPath=" + encodePath(original) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n <= kMaxNames; ++n) {
        const std::string candidate = n == 1 ? name : numberedName(name, n);
        const std::string infoPath = infoDir + "/" + candidate + ".trashinfo";
        // The info file comes first and reserves the name; the desktop ignores an item in
        // files/ without one.
        UniqueFd fd(::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == EEXIST) continue;
            return failure(errno);
        }
        if (!writeAll(fd.get(), info) || ::close(fd.release()) != 0) {
            const int err = errno;
            ::unlink(infoPath.c_str());
            return failure(err);
        }
        const std::string target = filesDir + "/" + candidate;
        auto error = moveWithoutReplacing(original, target);
        if (!error) return target;
        ::unlink(infoPath.c_str());
        // A leftover item under this name without its info file: take the next name.
        if (*error == std::strerror(EEXIST)) continue;
        return TrashFailure{*error};
    }
    return failure(EEXIST);
}

}  // namespace daridu
