// Starting a child on Linux: fork, then in the child only system calls that are safe between
// fork and exec (no allocation, no locks): join the box's control group, take its own process
// group, set up the standard streams and the working directory, close everything else, and
// exec. Why it failed, if it did, comes back through a pipe that exec closes.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/ChildProcess.hpp"
#include "platform/posix/ExecArguments.hpp"
#include "platform/posix/Pipe.hpp"

namespace daridu {
namespace {

// Everything the child needs, prepared before the fork.
struct ChildPlan {
    const char* path;
    char* const* argv;
    char* const* envp;
    const char* workingDirectory;  // null: the agent's own
    int workingFolderFd;           // a folder handle to start in, or -1
    int sources[3];                // what becomes stdin, stdout, stderr; -1 keeps the agent's
    int joinFd;                    // the box's cgroup.procs, or -1
    int reportFd;                  // where the child writes errno if it cannot exec
    int openLimit;                 // descriptors to close when close_range is missing
};

[[noreturn]] void fail(const ChildPlan& plan) {
    const int error = errno;
    [[maybe_unused]] const auto n = ::write(plan.reportFd, &error, sizeof error);
    ::_exit(127);
}

// Closes every descriptor from 3 on except `keep`.
void closeAbove2(int keep, int openLimit) {
    const auto at = static_cast<unsigned>(keep);
    const bool below = at == 3 || ::close_range(3, at - 1, 0) == 0;
    if (below && ::close_range(at + 1, ~0U, 0) == 0) return;
    for (int fd = 3; fd < openLimit; ++fd)
        if (fd != keep) ::close(fd);
}

[[noreturn]] void runChild(const ChildPlan& plan) {
    // Default dispositions first, while every signal is still blocked: no handler of the agent
    // may run in the child, and nothing the agent ignores stays ignored.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &byDefault, nullptr);
    // Into the box before anything else can run.
    if (plan.joinFd >= 0 && ::write(plan.joinFd, "0", 1) != 1) fail(plan);
    ::setpgid(0, 0);
    for (int target = 0; target < 3; ++target)
        if (plan.sources[target] >= 0 && ::dup2(plan.sources[target], target) < 0) fail(plan);
    if (plan.workingFolderFd >= 0 && ::fchdir(plan.workingFolderFd) != 0) fail(plan);
    if (plan.workingDirectory && ::chdir(plan.workingDirectory) != 0) fail(plan);
    closeAbove2(plan.reportFd, plan.openLimit);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.path, plan.argv, plan.envp);
    fail(plan);
}

ino_t inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// Moves a descriptor above the standard numbers, so that placing one stream never overwrites
// the source of another.
Status keepAbove2(UniqueFd& fd) {
    if (!fd.valid() || fd.get() > 2) return {};
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return Error::fromErrno(errno);
    fd.reset(moved);
    return {};
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
    ChildProcess child;
    UniqueFd* parentEnds[3] = {&child.in_, &child.out_, &child.err_};
    const Stdio modes[3] = {options.stdinMode, options.stdoutMode, options.stderrMode};
    UniqueFd childEnds[3];
    std::vector<ino_t> outputPipes;
    for (int stream = 0; stream < 3; ++stream) {
        if (modes[stream] == Stdio::Inherit) continue;
        if (modes[stream] == Stdio::Null) {
            childEnds[stream].reset(
                ::open("/dev/null", (stream == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
            if (!childEnds[stream].valid()) return Error::fromErrno(errno);
        } else {
            auto pipe = makePipe();
            if (!pipe) return pipe.error();
            const bool childReads = stream == 0;
            *parentEnds[stream] = std::move(childReads ? pipe->write : pipe->read);
            childEnds[stream] = std::move(childReads ? pipe->read : pipe->write);
            if (!childReads) outputPipes.push_back(inodeOf(childEnds[stream].get()));
        }
        if (auto moved = keepAbove2(childEnds[stream]); !moved) return moved.error();
    }
    auto report = makePipe();
    if (!report) return report.error();
    if (auto moved = keepAbove2(report->write); !moved) return moved.error();

    const ExecArguments exec(options);
    ProcessBox box = ProcessBox::make(options.box);
    rlimit files{};
    const int openLimit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                              ? static_cast<int>(files.rlim_cur)
                              : 65536;
    const ChildPlan plan{
        options.path.c_str(),
        exec.argv(),
        exec.envp(),
        options.workingDirectory ? options.workingDirectory->c_str() : nullptr,
        options.workingDirectoryFd,
        {childEnds[0].get(), childEnds[1].get(), childEnds[2].get()},
        box.joinFd(),
        report->write.get(),
        openLimit,
    };

    // Every signal stays blocked from the fork until the child has reset its handlers.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    int forkError = 0;
    const pid_t pid = box.startRoot(
        [&] {
            const pid_t forked = ::fork();
            if (forked == 0) runChild(plan);
            forkError = errno;
            return forked;
        },
        std::move(outputPipes));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) return Error::fromErrno(forkError);
    // Also from here, so that the group exists before anyone signals it (fails harmlessly once
    // the child has exec'd).
    ::setpgid(pid, pid);

    for (auto& end : childEnds) end.reset();
    report->write.reset();
    int childError = 0;
    ssize_t got;
    do {
        got = ::read(report->read.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    // A child that could not exec has exited; the box reaps it.
    if (got == static_cast<ssize_t>(sizeof childError)) return Error::fromErrno(childError);

    child.pid_ = pid;
    child.box_ = std::move(box);
    return child;
}

}  // namespace daridu
