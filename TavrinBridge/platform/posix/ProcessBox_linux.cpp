// Process boxes on Linux: a cgroup v2 group per box where this process may make one (with
// cgroup.kill), else the process tree read from /proc; the agent as child subreaper, with a
// thread that reaps the orphans it adopts.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/posix/ProcessBox.hpp"
#include "platform/posix/ProcessTable.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {

using namespace std::chrono_literals;

namespace {

constexpr std::string_view kGroupPrefix = "tavrin-daridu.";

std::optional<std::string> readText(const std::string& path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool writeText(const std::string& path, std::string_view text) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    return fd.valid() &&
           ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Waits (bounded) until `done` holds, checking often at first and then less.
template <class F>
bool waitUntil(F&& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = 1ms;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, 20ms);
    }
    return true;
}

// --- control groups ---

// This process's own group in the cgroup v2 hierarchy, as a folder: "0::<path>" of
// /proc/self/cgroup below the mount point of the cgroup2 file system.
std::optional<std::string> ownGroupFolder() {
    std::ifstream cgroups("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(cgroups, line))
        if (line.starts_with("0::")) path = line.substr(3);
    if (path.empty()) return std::nullopt;

    std::ifstream mounts("/proc/self/mountinfo");
    while (std::getline(mounts, line)) {
        // "id parent major:minor root mountpoint options ... - fstype source superoptions"
        const auto dash = line.find(" - ");
        if (dash == std::string::npos || line.compare(dash + 3, 8, "cgroup2 ") != 0) continue;
        std::istringstream fields(line.substr(0, dash));
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        if (root != "/" && path.starts_with(root)) path = path.substr(root.size());
        if (path == "/") path.clear();
        if (!path.empty() && path.front() != '/') path.insert(path.begin(), '/');
        return mountPoint + path;
    }
    return std::nullopt;
}

// The groups made inside a group.
std::vector<std::string> innerGroups(const std::string& folder) {
    std::vector<std::string> inner;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_type == DT_DIR && entry->d_name[0] != '.')
                inner.push_back(folder + "/" + entry->d_name);
        ::closedir(dir);
    }
    return inner;
}

// Removes a group folder and any groups made inside it (all empty by now).
bool removeGroup(const std::string& folder) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (::rmdir(folder.c_str()) == 0 || errno == ENOENT) return true;
        if (errno == EBUSY || errno == ENOTEMPTY)
            for (const auto& inner : innerGroups(folder)) removeGroup(inner);
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

bool populated(const std::string& folder) {
    const auto events = readText(folder + "/cgroup.events");
    return !events || events->find("populated 0") == std::string::npos;
}

// Freezes or thaws a group and waits (bounded) until the kernel says so.
bool freeze(const std::string& folder, bool frozen) {
    if (!writeText(folder + "/cgroup.freeze", frozen ? "1" : "0")) return false;
    const std::string wanted = frozen ? "frozen 1" : "frozen 0";
    return waitUntil(
        [&] {
            const auto events = readText(folder + "/cgroup.events");
            return events && events->find(wanted) != std::string::npos;
        },
        500ms);
}

// Whether a process may make groups below `folder`, join them and kill them: made, joined by a
// short-lived child, and removed again.
bool groupsWork(const std::string& folder) {
    const std::string probe =
        folder + "/" + std::string(kGroupPrefix) + std::to_string(::getpid()) + ".probe";
    if (::mkdir(probe.c_str(), 0755) != 0 && errno != EEXIST) return false;
    bool works = ::access((probe + "/cgroup.kill").c_str(), W_OK) == 0;
    UniqueFd join(::open((probe + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
    if (works && join.valid()) {
        const pid_t child = ::fork();
        if (child == 0) _exit(::write(join.get(), "0", 1) == 1 ? 0 : 1);
        int status = 0;
        works = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0;
    } else {
        works = false;
    }
    removeGroup(probe);
    return works;
}

// Groups an earlier agent left when it ended without removing them: what still runs there is
// ended (everything the agent started ends with it, if late) and the folders are removed.
void removeStaleGroups(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kGroupPrefix)) continue;
        const auto rest = name.substr(kGroupPrefix.size());
        const pid_t owner = static_cast<pid_t>(std::atol(std::string(rest).c_str()));
        if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH)
            stale.push_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
    for (const auto& group : stale) {
        writeText(group + "/cgroup.kill", "1");
        waitUntil([&] { return !populated(group); }, 1000ms);
        removeGroup(group);
    }
}

// Where this process makes its boxes' groups; decided once. Plain storage, so that it stays
// readable while the program's statics are destroyed.
struct GroupPlace {
    bool usable = false;
    char folder[4096] = {};
};

const GroupPlace& groupPlace() {
    static const GroupPlace place = [] {
        GroupPlace p;
        const auto folder = ownGroupFolder();
        if (!folder || folder->size() >= sizeof p.folder) return p;
        if (!groupsWork(*folder)) return p;
        removeStaleGroups(*folder);
        std::memcpy(p.folder, folder->c_str(), folder->size() + 1);
        p.usable = true;
        return p;
    }();
    return place;
}

}  // namespace

// --- what every box shares: the owned children and the reaper of adopted orphans ---

class ProcessContainment {
  public:
    // The one instance; a new one is made only once the previous one is completely gone, so
    // that two reapers with two lists of owned children never run side by side.
    static std::shared_ptr<ProcessContainment> acquire() {
        std::unique_lock guard(instanceLock());
        for (;;) {
            if (auto existing = current().lock()) return existing;
            if (instances() == 0) break;
            guard.unlock();
            std::this_thread::sleep_for(1ms);  // the last one is ending its reaper
            guard.lock();
        }
        auto made = std::make_shared<ProcessContainment>();
        ++instances();
        current() = made;
        return made;
    }

    ProcessContainment() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        try {
            reaper_ = std::thread([this] { reaperLoop(); });
        } catch (const std::system_error&) {
            // No thread to spare: orphans are reaped whenever a box is released instead.
        }
    }
    ~ProcessContainment() {
        {
            std::lock_guard guard(wakeLock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (reaper_.joinable()) reaper_.join();
        reapEnded();
        std::lock_guard guard(instanceLock());
        --instances();
    }
    ProcessContainment(const ProcessContainment&) = delete;
    ProcessContainment& operator=(const ProcessContainment&) = delete;

    // Held while a child is forked and registered, and while an owned child is reaped.
    std::mutex ownedLock;
    std::unordered_set<pid_t> owned;  // under ownedLock

    void wake() {
        {
            std::lock_guard guard(wakeLock_);
            woken_ = true;
        }
        wake_.notify_all();
    }

    // Reaps adopted orphans that have ended; returns how many still run.
    std::size_t reapEnded() {
        const pid_t ownGroup = ::getpgrp();
        std::size_t running = 0;
        for (const auto& child : ownChildren()) {
            if (child.group == ownGroup) continue;  // started by other code, which waits for it
            std::lock_guard guard(ownedLock);
            if (owned.contains(child.pid)) continue;
            if (child.zombie)
                ::waitpid(child.pid, nullptr, WNOHANG);
            else
                ++running;
        }
        return running;
    }

    std::size_t endAdopted() {
        const pid_t self = ::getpid();
        const pid_t ownGroup = ::getpgrp();
        std::unordered_set<pid_t> stopped;
        for (int round = 0; round < 64; ++round) {
            const auto table = listProcesses();
            bool fresh = false;
            for (const auto& p : table) {
                if (p.parent != self || p.zombie || p.group == ownGroup) continue;
                {
                    std::lock_guard guard(ownedLock);
                    if (owned.contains(p.pid)) continue;
                }
                auto below = descendantsOf(p.pid, table);
                below.push_back(p);
                for (const auto& victim : below) {
                    if (victim.zombie || !stopped.insert(victim.pid).second) continue;
                    ::kill(victim.pid, SIGSTOP);  // stopped, it cannot start more
                    fresh = true;
                }
            }
            if (!fresh) break;
        }
        for (const pid_t pid : stopped) ::kill(pid, SIGKILL);
        waitUntil([&] { return reapEnded() == 0; }, 2000ms);
        return stopped.size();
    }

  private:
    static std::mutex& instanceLock() {
        static std::mutex lock;
        return lock;
    }
    static std::weak_ptr<ProcessContainment>& current() {
        static std::weak_ptr<ProcessContainment> instance;
        return instance;
    }
    static int& instances() {
        static int count = 0;
        return count;
    }

    void reaperLoop() {
        std::unique_lock guard(wakeLock_);
        while (!stopping_) {
            guard.unlock();
            const bool orphansRun = reapEnded() > 0;
            guard.lock();
            // Often while adopted orphans run (their end is reaped soon), seldom otherwise.
            wake_.wait_for(guard, orphansRun ? 2s : 10s, [&] { return stopping_ || woken_; });
            woken_ = false;
        }
    }

    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool woken_ = false;
    std::thread reaper_;
};

// --- boxes ---

struct ProcessBox::State {
    std::shared_ptr<ProcessContainment> containment;
    std::string group;  // the control group's folder; empty for a process tree
    UniqueFd join;      // its cgroup.procs
    pid_t root = -1;
    std::vector<ino_t> pipes;
};

ProcessBox ProcessBox::make(BoxKind kind) {
    static std::atomic<unsigned long> made{0};
    auto state = std::make_unique<State>();
    state->containment = ProcessContainment::acquire();
    const auto& place = groupPlace();
    if (kind == BoxKind::Best && place.usable) {
        std::string group = std::string(place.folder) + "/" + std::string(kGroupPrefix) +
                            std::to_string(::getpid()) + "." + std::to_string(++made);
        if (::mkdir(group.c_str(), 0755) == 0) {
            state->join.reset(::open((group + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
            if (state->join.valid())
                state->group = std::move(group);
            else
                removeGroup(group);
        }
    }
    return ProcessBox(std::move(state));
}

ProcessBox::ProcessBox() = default;
ProcessBox::ProcessBox(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProcessBox::ProcessBox(ProcessBox&& other) noexcept = default;

ProcessBox& ProcessBox::operator=(ProcessBox&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

ProcessBox::~ProcessBox() {
    release();
}

bool ProcessBox::isControlGroup() const {
    return state_ && !state_->group.empty();
}
int ProcessBox::joinFd() const {
    return state_ ? state_->join.get() : -1;
}
pid_t ProcessBox::root() const {
    return state_ ? state_->root : -1;
}

pid_t ProcessBox::startRoot(const std::function<pid_t()>& start, std::vector<ino_t> outputPipes) {
    if (!state_) return -1;
    std::lock_guard guard(state_->containment->ownedLock);
    const pid_t pid = start();
    if (pid > 0) {
        state_->containment->owned.insert(pid);
        state_->root = pid;
        state_->pipes = std::move(outputPipes);
    }
    return pid;
}

std::vector<pid_t> ProcessBox::members() const {
    std::vector<pid_t> found;
    if (!state_) return found;
    if (!state_->group.empty()) {
        // The group and every group made inside it (a command run as root may make some).
        std::vector<std::string> pending{state_->group};
        while (!pending.empty()) {
            const std::string folder = std::move(pending.back());
            pending.pop_back();
            std::ifstream procs(folder + "/cgroup.procs");
            pid_t pid;
            while (procs >> pid) found.push_back(pid);
            for (auto& inner : innerGroups(folder)) pending.push_back(std::move(inner));
        }
        return found;
    }
    const pid_t root = state_->root;
    if (root <= 0) return found;
    const auto table = listProcesses();
    std::unordered_set<pid_t> tree{root};
    for (const auto& p : descendantsOf(root, table)) tree.insert(p.pid);
    // Every candidate is below this process: as subreaper, orphans come back to it.
    for (const auto& p : descendantsOf(::getpid(), table)) {
        if (p.zombie) continue;
        if (p.group == root || tree.contains(p.pid) || holdsPipe(p.pid, state_->pipes))
            found.push_back(p.pid);
    }
    return found;
}

std::size_t ProcessBox::signal(int signal) {
    if (!state_) return 0;
    // Each process is signalled once: a program may take a second SIGTERM differently (once
    // it has begun to end, its handler may be gone).
    // A control group is frozen while it is read and signalled: a flood inside can neither
    // start more nor take the processor from this thread meanwhile. The signals wait for the
    // thaw.
    if (!state_->group.empty() && freeze(state_->group, true)) {
        const auto targets = members();
        for (const pid_t pid : targets) ::kill(pid, signal);
        freeze(state_->group, false);
        return targets.size();
    }
    // Otherwise the root's group first, at once (nothing forked meanwhile in it escapes), then
    // whatever else belongs to the box.
    if (state_->root > 0) ::kill(-state_->root, signal);
    const auto targets = members();
    for (const pid_t pid : targets) {
        const auto info = processInfo(pid);
        if (info && info->group != state_->root) ::kill(pid, signal);
    }
    return targets.size();
}

std::size_t ProcessBox::kill() {
    if (!state_) return 0;
    std::size_t ended = 0;
    if (!state_->group.empty()) {
        freeze(state_->group, true);  // counted without competing with what is inside
        ended = members().size();
        writeText(state_->group + "/cgroup.kill", "1");
        waitUntil([&] { return !populated(state_->group); }, 2000ms);
    } else {
        // Stopped first, round after round, so that nothing can start more while the box is
        // read again; then all killed together.
        std::unordered_set<pid_t> stopped;
        for (int round = 0; round < 64; ++round) {
            bool fresh = false;
            for (const pid_t pid : members()) {
                if (!stopped.insert(pid).second) continue;
                ::kill(pid, SIGSTOP);
                fresh = true;
            }
            if (!fresh) break;
        }
        for (const pid_t pid : stopped) ::kill(pid, SIGKILL);
        if (state_->root > 0) ::kill(-state_->root, SIGKILL);
        ended = stopped.size();
        waitUntil([&] { return members().empty(); }, 2000ms);
    }
    state_->containment->wake();
    return ended;
}

void ProcessBox::release() {
    if (!state_) return;
    const bool inside = state_->group.empty() ? !members().empty() : populated(state_->group);
    if (inside) kill();
    if (state_->root > 0) {
        std::lock_guard guard(state_->containment->ownedLock);
        // Reaped now if it has ended; otherwise (stuck in the kernel) the reaper takes it later.
        ::waitpid(state_->root, nullptr, WNOHANG);
        state_->containment->owned.erase(state_->root);
    }
    if (!state_->group.empty()) {
        state_->join.reset();
        removeGroup(state_->group);
    }
    state_->containment->wake();
    state_.reset();
}

OrphanReaping OrphanReaping::start() {
    OrphanReaping reaping;
    reaping.containment_ = ProcessContainment::acquire();
    return reaping;
}

std::size_t OrphanReaping::endAdopted() {
    return containment_ ? containment_->endAdopted() : 0;
}

}  // namespace daridu
