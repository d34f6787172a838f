#pragma once
// Everything one child process started, also what left its process group or session, so that
// it can be ended together with the child.
//
// Two kinds, chosen per box:
// - a control group of its own (cgroup v2), below this process's group, where the session lets
//   this process make one (a delegated group, or root) and the kernel can kill a whole group at
//   once (cgroup.kill). Exact: nothing inside can leave it.
// - a process tree everywhere else: the child's process group, its live descendants, and every
//   descendant of this process that holds one of the child's output pipes. What leaves the
//   group, is orphaned and lets go of the output (a deliberate daemon) is not found by the box;
//   OrphanReaping::endAdopted ends it when the agent ends.
//
// Either way this process is its children's subreaper (PR_SET_CHILD_SUBREAPER): orphans come
// back to it instead of to init, so that nothing a child started outlives the agent unseen, and
// a reaper thread reaps those orphans once they end. It never reaps a child that other code
// waits for: only pids that no box holds and that are not in this process's own group.
// A box holds its root's pid (unreaped once it has ended) until the box is gone, so that the
// number can never stand for another process while the box still uses it.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace daridu {

class ProcessContainment;

enum class BoxKind {
    Best,         // a control group where the system offers one, else a process tree
    ProcessTree,  // always a process tree
};

class ProcessBox {
  public:
    // An empty box of the asked kind; Best falls back to a process tree whenever a control
    // group cannot be made. Never fails.
    static ProcessBox make(BoxKind kind = BoxKind::Best);

    ProcessBox();  // holds nothing
    ProcessBox(ProcessBox&& other) noexcept;
    ProcessBox& operator=(ProcessBox&& other) noexcept;
    ProcessBox(const ProcessBox&) = delete;
    ProcessBox& operator=(const ProcessBox&) = delete;
    // Kills what is still inside, reaps the root and removes the control group.
    ~ProcessBox();

    bool isControlGroup() const;
    // The control group's cgroup.procs, open for writing: a child that writes "0" to it joins
    // the group before it runs anything. -1 for a process tree.
    int joinFd() const;

    // Runs `start`, which forks the root and returns its pid (or -1), so that the reaper can
    // never see the new child as an orphan. The root is its own group leader; the inodes are
    // those of its output pipes. The box reaps the root once the box is gone.
    pid_t startRoot(const std::function<pid_t()>& start, std::vector<ino_t> outputPipes);
    pid_t root() const;

    // Processes running in the box now, the root included while it runs.
    std::vector<pid_t> members() const;
    bool empty() const { return members().empty(); }
    // Sends `signal` to every member; returns how many there were.
    std::size_t signal(int signal);
    // Ends every member at once (SIGKILL), also what they start meanwhile, and waits (bounded)
    // until they are gone. Returns how many were ended.
    std::size_t kill();

  private:
    struct State;
    explicit ProcessBox(std::unique_ptr<State> state);
    void release();

    std::unique_ptr<State> state_;
};

// Keeps this process reaping the orphans it adopts for as long as one handle (or one box) is
// held. A family that lets commands leave processes behind holds one for its whole life.
class OrphanReaping {
  public:
    static OrphanReaping start();

    // Ends every orphan this process has adopted and still runs (with everything below it):
    // what commands left behind that no box holds. Returns how many processes were ended.
    std::size_t endAdopted();

  private:
    std::shared_ptr<ProcessContainment> containment_;
};

}  // namespace daridu
