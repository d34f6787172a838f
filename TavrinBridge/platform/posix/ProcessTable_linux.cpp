// The process table from /proc.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/posix/ProcessTable.hpp"

namespace daridu {
namespace {

// Accepts only text that is wholly a non-negative decimal number, so "." and ".." in a folder
// listing give nothing; "12a" and "-1" are refused too.
std::optional<int> number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// "pid (name) state parent group ...": the name may hold spaces and parentheses, so the fields
// are counted from the last closing parenthesis.
std::optional<ProcessInfo> readStat(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    const auto close = line.rfind(')');
    // No room for the state letter after ") ", so the line is not a complete stat record.
    if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
    std::string_view rest = std::string_view(line).substr(close + 2);
    ProcessInfo info;
    info.pid = pid;
    // X is a dead process, treated like a zombie so that it is not taken for a running one.
    info.zombie = rest.front() == 'Z' || rest.front() == 'X';
    long fields[2] = {-1, -1};
    // Skips the state letter and its space, so that the next two fields read are the parent and
    // then the group.
    rest.remove_prefix(std::min<std::size_t>(2, rest.size()));
    for (long& field : fields) {
        const auto space = rest.find(' ');
        const auto text = rest.substr(0, space);
        // A field that fails to parse stays -1. For example, "42 (a b) S 1 42 …" gives parent 1
        // and group 42.
        std::from_chars(text.data(), text.data() + text.size(), field);
        rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
    }
    info.parent = static_cast<pid_t>(fields[0]);
    info.group = static_cast<pid_t>(fields[1]);
    return info;
}

// Visits the entries whose names are numbers, in the order readdir gives them; a folder that
// cannot be opened visits nothing.
template <class F>
void forEachNumberedEntry(const std::string& folder, F&& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir))
        if (const auto n = number(entry->d_name)) visit(*n);
    ::closedir(dir);
}

}  // namespace

std::optional<ProcessInfo> processInfo(pid_t pid) {
    return readStat(pid);
}

std::vector<ProcessInfo> listProcesses() {
    std::vector<ProcessInfo> table;
    forEachNumberedEntry("/proc", [&](pid_t pid) {
        // A process that ends between the listing and the read of its stat is left out.
        if (auto info = readStat(pid)) table.push_back(*info);
    });
    return table;
}

std::vector<ProcessInfo> ownChildren() {
    const pid_t self = ::getpid();
    // Each thread lists the children it started (and the orphans handed to it); where the
    // kernel has no such list, the whole table is read instead.
    std::vector<pid_t> pids;
    bool listed = false;
    forEachNumberedEntry("/proc/self/task", [&](pid_t tid) {
        std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/children");
        // A thread with no children file marks nothing. Only when no thread has one does `listed`
        // stay false and the whole table get read.
        if (!file) return;
        listed = true;
        pid_t child;
        while (file >> child) pids.push_back(child);
    });
    std::vector<ProcessInfo> children;
    if (!listed) {
        for (const auto& p : listProcesses())
            if (p.parent == self) children.push_back(p);
        return children;
    }
    for (const pid_t pid : pids)
        if (auto info = readStat(pid); info && info->parent == self) children.push_back(*info);
    return children;
}

// Indexes the table by parent, then walks down from `ancestor` with a stack. For example, 11
// (parent 10) and 12 (parent 11) are both found for ancestor 10.
std::vector<ProcessInfo> descendantsOf(pid_t ancestor, const std::vector<ProcessInfo>& table) {
    std::unordered_multimap<pid_t, const ProcessInfo*> byParent;
    for (const auto& p : table) byParent.emplace(p.parent, &p);
    std::vector<ProcessInfo> found;
    std::vector<pid_t> pending{ancestor};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        const auto [first, last] = byParent.equal_range(parent);
        for (auto it = first; it != last; ++it) {
            // Keeps `ancestor` out of the result even where a record lists it below itself.
            if (it->second->pid == ancestor) continue;
            found.push_back(*it->second);
            pending.push_back(it->second->pid);
        }
    }
    return found;
}

bool holdsPipe(pid_t pid, const std::vector<ino_t>& pipeInodes) {
    if (pipeInodes.empty()) return false;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    bool holds = false;
    forEachNumberedEntry(folder, [&](int fd) {
        // Once a match is found, the remaining descriptors are passed over.
        if (holds) return;
        char target[64];
        const auto path = folder + "/" + std::to_string(fd);
        // readlink adds no terminating zero, so `n` alone gives the length.
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return;
        const std::string_view link(target, static_cast<std::size_t>(n));
        if (!link.starts_with("pipe:[") || !link.ends_with("]")) return;
        // Strips "pipe:[" and "]": "pipe:[12345]" (12 characters) gives substr(6, 5), which is
        // "12345".
        const auto inode = link.substr(6, link.size() - 7);
        ino_t value = 0;
        std::from_chars(inode.data(), inode.data() + inode.size(), value);
        holds = std::find(pipeInodes.begin(), pipeInodes.end(), value) != pipeInodes.end();
    });
    return holds;
}

}  // namespace daridu
