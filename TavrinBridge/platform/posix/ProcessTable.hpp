#pragma once
// What the system says about running processes: who is whose parent, which process group, which
// state; and whether a process holds a given pipe. Read afresh on every call.

#include <sys/types.h>

#include <optional>
#include <vector>

namespace daridu {

struct ProcessInfo {
    pid_t pid = -1;
    pid_t parent = -1;
    pid_t group = -1;
    bool zombie = false;  // ended, not reaped yet
};

// One process, if it exists.
std::optional<ProcessInfo> processInfo(pid_t pid);

// Every process this process can see.
std::vector<ProcessInfo> listProcesses();

// The direct children of this process (of all its threads), zombies included.
std::vector<ProcessInfo> ownChildren();

// The processes below `ancestor` in `table`, not `ancestor` itself.
std::vector<ProcessInfo> descendantsOf(pid_t ancestor, const std::vector<ProcessInfo>& table);

// Whether `pid` has an open descriptor on one of the pipes with these inodes.
bool holdsPipe(pid_t pid, const std::vector<ino_t>& pipeInodes);

}  // namespace daridu
