#include "actions/files/PathRule.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <deque>
#include <vector>

namespace daridu {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

std::deque<std::string> components(std::string_view path) {
    std::deque<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) out.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

std::optional<std::string> userHome(const std::string& user) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::string> readLink(const std::string& path) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

void dropLast(std::string& path) {
    const auto slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash);
}

std::string standardiseRelative(std::string_view path) {
    std::vector<std::string> kept;
    for (auto& part : components(path)) {
        if (part == ".") continue;
        if (part == ".." && !kept.empty() && kept.back() != "..")
            kept.pop_back();
        else
            kept.push_back(std::move(part));
    }
    std::string out;
    for (const auto& part : kept) out += (out.empty() ? "" : "/") + part;
    return out;
}

}  // namespace

std::string expandTilde(std::string_view path, std::string_view home) {
    if (path.empty() || path.front() != '~') return std::string(path);
    const auto slash = path.find('/');
    const std::string_view user =
        path.substr(1, slash == std::string_view::npos ? slash : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash);
    if (user.empty()) return std::string(home) + std::string(rest);
    if (auto dir = userHome(std::string(user))) return *dir + std::string(rest);
    return std::string(path);
}

std::string resolvePath(std::string_view path) {
    if (path.empty() || path.front() != '/') return standardiseRelative(path);
    std::deque<std::string> pending = components(path);
    std::string current;  // resolved so far, as far as it exists; empty means the root
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            dropLast(current);
            continue;
        }
        std::string next = current + "/" + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            auto target = readLink(next);
            // A link that cannot be followed to its end leaves nothing that can be tested.
            if (!target || ++links > kMaxLinks) return {};
            auto targetParts = components(*target);
            pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
            if (!target->empty() && target->front() == '/') current.clear();
            continue;
        }
        current = std::move(next);
    }
    return current.empty() ? "/" : current;
}

bool isWithinHome(std::string_view resolved, std::string_view home) {
    if (home.empty() || home.front() != '/') return false;
    if (resolved == home) return true;
    return resolved.size() > home.size() && resolved.starts_with(home) &&
           resolved[home.size()] == '/';
}

PathCheck checkPath(std::string_view path, std::string_view home, std::string_view resolvedHome) {
    PathCheck check;
    check.resolved = resolvePath(expandTilde(path, home));
    // The system reads a path up to its first NUL byte: "~/..\0" would be tested as a name
    // inside home and reach the folder above it.
    const bool wholeText = path.find('\0') == std::string_view::npos;
    check.valid = wholeText && isWithinHome(check.resolved, resolvedHome);
    if (!check.valid) check.error = std::string(kAccessDenied);
    return check;
}

}  // namespace daridu
