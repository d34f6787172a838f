#pragma once
// Child processes for every family: started without a shell (arguments as separate strings),
// in their own process group and their own ProcessBox, with pipes for the streams the caller
// asks for. Ending a child ends everything it started, also what left its process group.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.hpp"
#include "platform/posix/ProcessBox.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {

enum class Stdio { Null, Pipe, Inherit };

struct SpawnOptions {
    std::string path;               // executable, used as given (no PATH search)
    std::vector<std::string> args;  // arguments after argv[0]
    std::optional<std::string> workingDirectory;
    // A folder handle to start in (before `workingDirectory`, if both are given); -1: none. The
    // handle stays the caller's.
    int workingDirectoryFd = -1;
    std::vector<std::string> unsetEnvironment;  // names removed from the inherited environment
    std::vector<std::string> setEnvironment;    // "NAME=value" entries added or replaced
    Stdio stdinMode = Stdio::Null;
    Stdio stdoutMode = Stdio::Pipe;
    Stdio stderrMode = Stdio::Pipe;
    BoxKind box = BoxKind::Best;
};

struct ExitStatus {
    bool exited = false;  // true: ended by exit with `code`; false: ended by `signal`
    int code = 0;
    int signal = 0;
};

class ChildProcess {
  public:
    // Starts the process. On failure, the system's description of why (as strerror gives it):
    // no pipe, no process, no such program, a working directory that cannot be entered.
    static Result<ChildProcess> spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Whatever still runs in the box is terminated (see terminate) and reaped.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    UniqueFd& stdinPipe() { return in_; }
    UniqueFd& stdoutPipe() { return out_; }
    UniqueFd& stderrPipe() { return err_; }
    ProcessBox& box() { return box_; }

    // Sends a signal to everything in the box: the child, its group, what left the group.
    // Returns how many processes were signalled.
    std::size_t signalAll(int signal);
    // Non-blocking: the status once the child has ended. The child stays unreaped (the box
    // holds its pid) until the box is gone.
    std::optional<ExitStatus> tryWait();
    ExitStatus wait();
    bool running() const { return pid_ > 0 && !status_; }
    // SIGTERM to everything in the box; what has not ended within `grace` (the child, or what
    // it left running) is killed. Returns the child's status.
    ExitStatus terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));
    // Hands over what the child left running, so that it outlives this object; the child must
    // have ended.
    ProcessBox takeBox();

  private:
    ChildProcess() = default;

    ProcessBox box_;
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    UniqueFd in_, out_, err_;
};

struct CapturedRun {
    ExitStatus status;
    std::string out;
    std::string err;
    bool outTruncated = false;  // more than `captureLimit` bytes were written and discarded
    bool errTruncated = false;
    // The time limit passed before the run was over: the child still ran, or what it started
    // still held its output open. Everything in its box was ended.
    bool timedOut = false;
    bool stopped = false;  // a stop request ended the run, the same way
    // The child itself had exited before the limit; only what it left running was ended.
    bool exitedBeforeLimit = false;
    // Processes other than the child that the end of the run had to end, as far as they were
    // counted (at the limit, after the child's group was signalled, a flood is not counted).
    std::size_t endedOthers = 0;
    // What the child left running, detached from its output, when the caller keeps it
    // (CaptureOptions::keepDetached); empty otherwise.
    std::optional<ProcessBox> leftRunning;
};

struct CaptureOptions {
    std::optional<std::chrono::steady_clock::duration> timeout;
    std::size_t captureLimit = 64 * 1024 * 1024;  // bytes kept per stream; the rest is drained
    // After the limit: how long the box has to end after SIGTERM before SIGKILL follows.
    std::chrono::milliseconds terminateGrace = std::chrono::milliseconds(1000);
    // Sees every chunk read, kept or not: stream 0 is stdout, 1 is stderr.
    std::function<void(int stream, std::string_view bytes)> onOutput;
    // A stop request ends the run at once the way the time limit does (its answer has gone,
    // or the agent is ending).
    std::stop_token stop;
    // A run that ended on its own may leave processes running that no longer hold its output
    // (a daemon started on purpose): kept in `leftRunning` when true, ended when false.
    bool keepDetached = false;
    // Bytes for the child's standard input (a pipe then), written while the outputs are drained
    // and followed by end of input; a child that stops reading only ends the writing (no
    // SIGPIPE). Nothing given: stdin as the spawn options say.
    std::optional<std::string> input;
};

// Runs a child to completion, draining stdout and stderr while it runs so that a large output
// never stalls it. stdin is /dev/null unless the options say otherwise.
// The run is over once the child has exited and its output is closed. If the time limit (or a
// stop) comes first, everything in the child's box is terminated, then killed after the grace.
Result<CapturedRun> runCaptured(SpawnOptions options, const CaptureOptions& capture = {});

}  // namespace daridu
