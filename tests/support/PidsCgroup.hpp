#pragma once
// A control group that holds at most a given number of tasks (threads and processes), for
// tests that flood: what runs inside can never exhaust the machine. Made where the machine
// offers the pids controller to this process (cgroup v2 with it enabled below the root group,
// or the v1 pids hierarchy) and this process may write there (root); otherwise the reason why
// not. Everything still inside is killed and the group removed when the object goes.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace daridu::test {

class PidsCgroup {
  public:
    // The group, or why none can be made here.
    static std::variant<std::unique_ptr<PidsCgroup>, std::string> make(int maxTasks) {
        const auto parent = findParent();
        if (!parent) return std::string("no pids controller that this process may use");
        static int made = 0;
        const std::string folder = *parent + "/daridu-test-pids." + std::to_string(::getpid()) +
                                   "." + std::to_string(++made);
        if (::mkdir(folder.c_str(), 0755) != 0)
            return "cannot make " + folder + ": " + std::strerror(errno);
        auto group = std::make_unique<PidsCgroup>(folder);
        if (!write(folder + "/pids.max", std::to_string(maxTasks))) return "cannot limit " + folder;
        return group;
    }

    ~PidsCgroup() {
        // SIGKILL until nothing is left (what is killed cannot start more once stopped).
        for (int round = 0; round < 200; ++round) {
            const auto inside = processes();
            if (inside.empty()) break;
            for (const pid_t pid : inside) ::kill(pid, SIGSTOP);
            for (const pid_t pid : inside) ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::rmdir(folder_.c_str());
    }
    PidsCgroup(const PidsCgroup&) = delete;
    PidsCgroup& operator=(const PidsCgroup&) = delete;

    const std::string& folder() const { return folder_; }
    // Moves a process (with all its threads) into the group; a process may also move itself by
    // writing its pid to folder() + "/cgroup.procs".
    bool add(pid_t pid) const { return write(folder_ + "/cgroup.procs", std::to_string(pid)); }
    std::vector<pid_t> processes() const {
        std::ifstream procs(folder_ + "/cgroup.procs");
        std::vector<pid_t> pids;
        pid_t pid;
        while (procs >> pid) pids.push_back(pid);
        return pids;
    }
    // How often a task could not be made because of the limit.
    long refusals() const {
        std::ifstream events(folder_ + "/pids.events");
        std::string key;
        long count = 0;
        events >> key >> count;
        return key == "max" ? count : 0;
    }

    // An existing group folder, owned from now on.
    explicit PidsCgroup(std::string folder) : folder_(std::move(folder)) {}

  private:
    static bool write(const std::string& path, const std::string& text) {
        std::ofstream file(path);
        file << text;
        file.flush();
        return static_cast<bool>(file);
    }

    // The folder below which this process may make a pids-limited group.
    static std::optional<std::string> findParent() {
        std::ifstream mounts("/proc/self/mountinfo");
        std::string line;
        std::optional<std::string> v2, v1;
        while (std::getline(mounts, line)) {
            const auto dash = line.find(" - ");
            if (dash == std::string::npos) continue;
            std::istringstream fields(line.substr(0, dash));
            std::string id, parent, device, root, mountPoint;
            fields >> id >> parent >> device >> root >> mountPoint;
            std::istringstream after(line.substr(dash + 3));
            std::string type, source, options;
            after >> type >> source >> options;
            if (type == "cgroup2" && !v2) v2 = mountPoint;
            if (type == "cgroup" &&
                (options.find(",pids") != std::string::npos || options.starts_with("pids")))
                v1 = mountPoint + ownPath("pids");
        }
        // v2: only from the root group, where processes and enabled controllers may mix.
        if (v2 && ownPath("") == "") {
            std::ifstream controllers(*v2 + "/cgroup.controllers");
            std::string all((std::istreambuf_iterator<char>(controllers)), {});
            if (all.find("pids") != std::string::npos &&
                write(*v2 + "/cgroup.subtree_control", "+pids"))
                return v2;
        }
        if (v1 && ::access(v1->c_str(), W_OK) == 0) return v1;
        return std::nullopt;
    }

    // This process's path in one hierarchy: "pids" for v1, "" for v2; "" also for the root.
    static std::string ownPath(const std::string& controller) {
        std::ifstream groups("/proc/self/cgroup");
        std::string line;
        while (std::getline(groups, line)) {
            const auto first = line.find(':');
            const auto second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos) continue;
            const std::string names = line.substr(first + 1, second - first - 1);
            const std::string path = line.substr(second + 1);
            const bool match = controller.empty()
                                   ? line.starts_with("0::")
                                   : (names == controller || names.find(controller + ",") == 0 ||
                                      names.ends_with("," + controller));
            if (match) return path == "/" ? "" : path;
        }
        return "";
    }

    std::string folder_;
};

}  // namespace daridu::test
