#pragma once
// Child processes for every family: started without a shell (arguments as separate strings),
// in their own process group, with pipes for the streams the caller asks for.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/posix/UniqueFd.hpp"

namespace daridu {

enum class Stdio { Null, Pipe, Inherit };

struct SpawnOptions {
    std::string path;               // executable, used as given (no PATH search)
    std::vector<std::string> args;  // arguments after argv[0]
    std::optional<std::string> workingDirectory;
    // A folder handle to start in instead (borrowed; open until spawn returns): the folder that
    // was checked, whatever its path means by then.
    int workingDirectoryFd = -1;
    std::vector<std::string> unsetEnvironment;  // names removed from the inherited environment
    std::vector<std::string> setEnvironment;    // "NAME=value" entries added or replaced
    Stdio stdinMode = Stdio::Null;
    Stdio stdoutMode = Stdio::Pipe;
    Stdio stderrMode = Stdio::Pipe;
};

struct ExitStatus {
    bool exited = false;  // true: ended by exit with `code`; false: ended by `signal`
    int code = 0;
    int signal = 0;
};

class ChildProcess {
  public:
    // Starts the process. On failure, the system's description of why (as strerror gives it).
    static std::variant<ChildProcess, std::string> spawn(const SpawnOptions& options);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is terminated with its whole group and reaped.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    UniqueFd& stdinPipe() { return in_; }
    UniqueFd& stdoutPipe() { return out_; }
    UniqueFd& stderrPipe() { return err_; }

    // Sends a signal to the child's whole process group.
    void signalGroup(int signal) const;
    // Non-blocking: the status once the child has ended.
    std::optional<ExitStatus> tryWait();
    ExitStatus wait();
    bool running() const { return pid_ > 0 && !status_; }
    // SIGTERM to the group, then SIGKILL if it has not ended within `grace`; reaps the child.
    ExitStatus terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));

  private:
    ChildProcess() = default;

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
    bool timedOut = false;  // the time limit ended the run; the group was terminated
    bool stopped = false;   // a stop request ended the run; the group was terminated
};

struct CaptureOptions {
    std::optional<std::chrono::steady_clock::duration> timeout;
    std::size_t captureLimit = 64 * 1024 * 1024;  // bytes kept per stream; the rest is drained
    // After the limit: how long the group has to end after SIGTERM before SIGKILL follows.
    std::chrono::milliseconds terminateGrace = std::chrono::milliseconds(1000);
    // Sees every chunk read, kept or not: stream 0 is stdout, 1 is stderr.
    std::function<void(int stream, std::string_view bytes)> onOutput;
    // A stop request ends the run at once the way the time limit does (the agent is ending).
    std::stop_token stop;
    // Bytes for the child's standard input (a pipe then), written while the outputs are drained
    // and followed by end of input. Nothing given: stdin as the spawn options say.
    std::optional<std::string> input;
};

// Runs a child to completion, draining stdout and stderr while it runs so that a large output
// never stalls it. stdin is /dev/null unless the options say otherwise (or input is given); a
// child that stops reading its input early only ends the writing, never the caller (no SIGPIPE).
// The time limit wins only if the child is still running when it passes: then the whole group
// is terminated and `timedOut` is set. A child that exited before the limit is never signalled;
// if something it left behind still holds its output open, reading stops at the limit.
std::variant<CapturedRun, std::string> runCaptured(SpawnOptions options,
                                                   const CaptureOptions& capture = {});

}  // namespace daridu
