#include "platform/posix/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace daridu {
namespace {

struct FileActions {
    posix_spawn_file_actions_t value;
    FileActions() { posix_spawn_file_actions_init(&value); }
    ~FileActions() { posix_spawn_file_actions_destroy(&value); }
};

struct SpawnAttr {
    posix_spawnattr_t value;
    SpawnAttr() { posix_spawnattr_init(&value); }
    ~SpawnAttr() { posix_spawnattr_destroy(&value); }
};

bool nameMatches(const char* entry, const std::string& name) {
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

std::vector<std::string> buildEnvironment(const SpawnOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const auto removed = [&](const std::string& name) { return nameMatches(*e, name); };
        if (std::any_of(options.unsetEnvironment.begin(), options.unsetEnvironment.end(), removed))
            continue;
        const auto replaced = [&](const std::string& entry) {
            const auto eq = entry.find('=');
            return eq != std::string::npos && nameMatches(*e, entry.substr(0, eq));
        };
        if (std::any_of(options.setEnvironment.begin(), options.setEnvironment.end(), replaced))
            continue;
        env.emplace_back(*e);
    }
    env.insert(env.end(), options.setEnvironment.begin(), options.setEnvironment.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

ExitStatus decode(int raw) {
    ExitStatus s;
    if (WIFEXITED(raw)) {
        s.exited = true;
        s.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        s.signal = WTERMSIG(raw);
    }
    return s;
}

// Sets up one standard stream of the child. Returns the parent's end of the pipe, if any.
bool prepareStream(Stdio mode, int childFd, bool childReads, FileActions& actions,
                   UniqueFd& parentEnd, UniqueFd& childEnd, std::string& error) {
    switch (mode) {
        case Stdio::Inherit:
            return true;
        case Stdio::Null:
            posix_spawn_file_actions_addopen(&actions.value, childFd, "/dev/null",
                                             childReads ? O_RDONLY : O_WRONLY, 0);
            return true;
        case Stdio::Pipe: {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                error = std::strerror(errno);
                return false;
            }
            UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
            parentEnd = childReads ? std::move(writeEnd) : std::move(readEnd);
            childEnd = childReads ? std::move(readEnd) : std::move(writeEnd);
            posix_spawn_file_actions_adddup2(&actions.value, childEnd.get(), childFd);
            return true;
        }
    }
    return true;
}

// write() to a pipe whose reader has gone: EPIPE instead of SIGPIPE, whatever the process does
// with the signal. The signal, sent to this thread, is blocked for the call and taken back.
ssize_t writeWithoutSigpipe(int fd, std::string_view bytes) {
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE);
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    const int error = errno;
    if (n < 0 && error == EPIPE && !alreadyPending) {
        const timespec now{};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}

}  // namespace

std::variant<ChildProcess, std::string> ChildProcess::spawn(const SpawnOptions& options) {
    FileActions actions;
    SpawnAttr attr;
    std::string error;
    ChildProcess child;
    UniqueFd childIn, childOut, childErr;
    if (!prepareStream(options.stdinMode, 0, true, actions, child.in_, childIn, error) ||
        !prepareStream(options.stdoutMode, 1, false, actions, child.out_, childOut, error) ||
        !prepareStream(options.stderrMode, 2, false, actions, child.err_, childErr, error))
        return error;
    // The folder handle is used before the handles are closed.
    if (options.workingDirectoryFd >= 0)
        posix_spawn_file_actions_addfchdir_np(&actions.value, options.workingDirectoryFd);
    // Nothing of the agent's (sockets, other children's pipes) leaks into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);
    if (options.workingDirectory)
        posix_spawn_file_actions_addchdir_np(&actions.value, options.workingDirectory->c_str());

    // Own process group, so that the whole tree can be ended together; default signal
    // dispositions and an empty mask, whatever the agent itself ignores or blocks.
    sigset_t defaults, mask;
    sigemptyset(&mask);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr.value, &defaults);
    posix_spawnattr_setsigmask(&attr.value, &mask);
    posix_spawnattr_setpgroup(&attr.value, 0);
    posix_spawnattr_setflags(
        &attr.value, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv;
    argv.reserve(options.args.size() + 1);
    argv.push_back(options.path);
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    auto argvPtrs = pointers(argv);
    auto env = buildEnvironment(options);
    auto envPtrs = pointers(env);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, options.path.c_str(), &actions.value, &attr.value,
                                 argvPtrs.data(), envPtrs.data());
    if (rc != 0) return std::string(std::strerror(rc));
    child.pid_ = pid;
    return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (running()) terminate();
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (running()) terminate();
}

void ChildProcess::signalGroup(int signal) const {
    if (pid_ > 0) ::kill(-pid_, signal);
}

std::optional<ExitStatus> ChildProcess::tryWait() {
    if (status_ || pid_ <= 0) return status_;
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_)
        status_ = decode(raw);
    else if (r < 0)
        status_ = ExitStatus{};  // already reaped elsewhere: treat as ended
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_ || pid_ <= 0) return status_.value_or(ExitStatus{});
    int raw = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &raw, 0);
    } while (r < 0 && errno == EINTR);
    status_ = r == pid_ ? decode(raw) : ExitStatus{};
    return *status_;
}

ExitStatus ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (!running()) return status_.value_or(ExitStatus{});
    signalGroup(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto s = tryWait()) {
            signalGroup(SIGKILL);  // stragglers of the group that ignored SIGTERM
            return *s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    signalGroup(SIGKILL);
    return wait();
}

std::variant<CapturedRun, std::string> runCaptured(SpawnOptions options,
                                                   const CaptureOptions& capture) {
    options.stdoutMode = Stdio::Pipe;
    options.stderrMode = Stdio::Pipe;
    if (capture.input) options.stdinMode = Stdio::Pipe;
    auto spawned = ChildProcess::spawn(options);
    if (auto* error = std::get_if<std::string>(&spawned)) return *error;
    auto& child = std::get<ChildProcess>(spawned);

    // What is left to write to the child's stdin; the pipe closes once it is all written.
    std::string_view input = capture.input ? std::string_view(*capture.input) : std::string_view();
    UniqueFd& stdinPipe = child.stdinPipe();
    if (capture.input) {
        if (input.empty())
            stdinPipe.reset();
        else
            ::fcntl(stdinPipe.get(), F_SETFL, ::fcntl(stdinPipe.get(), F_GETFL) | O_NONBLOCK);
    }

    CapturedRun run;
    struct Stream {
        UniqueFd* fd;
        std::string* sink;
        bool* truncated;
    } streams[] = {{&child.stdoutPipe(), &run.out, &run.outTruncated},
                   {&child.stderrPipe(), &run.err, &run.errTruncated}};

    // A stop request wakes the poll below through this descriptor.
    UniqueFd stopFd;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (capture.stop.stop_possible()) {
        stopFd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        onStop.emplace(capture.stop, std::function<void()>([fd = stopFd.get()] {
                           const std::uint64_t one = 1;
                           [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
                       }));
    }

    using Clock = std::chrono::steady_clock;
    bool limited = capture.timeout.has_value();
    auto deadline = limited ? Clock::now() + *capture.timeout : Clock::time_point::max();
    // After the limit: SIGTERM, then SIGKILL after a grace period, then stop waiting for
    // output of anything that escaped the group.
    int stage = 0;
    char buffer[65536];
    while (streams[0].fd->valid() || streams[1].fd->valid()) {
        pollfd fds[4];
        int n = 0;
        Stream* owners[2];
        for (auto& s : streams) {
            if (!s.fd->valid()) continue;
            fds[n] = {s.fd->get(), POLLIN, 0};
            owners[n++] = &s;
        }
        const int streamCount = n;
        const int stopAt = stopFd.valid() && !run.stopped ? n++ : -1;
        if (stopAt >= 0) fds[stopAt] = {stopFd.get(), POLLIN, 0};
        const int inputAt = capture.input && stdinPipe.valid() ? n++ : -1;
        if (inputAt >= 0) fds[inputAt] = {stdinPipe.get(), POLLOUT, 0};
        int waitMs = -1;
        if (limited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
        }
        // Checked before every read, so that a child writing without pause is still stopped.
        if (waitMs == 0) {
            if (stage == 2) break;
            // The child ended before its limit; only what it left behind holds the pipes.
            if (stage == 0 && child.tryWait()) {
                if (run.stopped) child.signalGroup(SIGTERM);
                break;
            }
            // The time limit won: end the whole group, then drain what is left.
            if (!run.stopped) run.timedOut = true;
            child.signalGroup(stage == 0 ? SIGTERM : SIGKILL);
            ++stage;
            deadline = Clock::now() + capture.terminateGrace;
            continue;
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), waitMs);
        if (ready <= 0) continue;  // interrupted, or the limit has come: checked above
        if (inputAt >= 0 && fds[inputAt].revents) {
            const ssize_t wrote =
                writeWithoutSigpipe(stdinPipe.get(), input.substr(0, sizeof buffer));
            if (wrote > 0) input.remove_prefix(static_cast<std::size_t>(wrote));
            // All written, or the child will not read any more: end of its input.
            if (input.empty() || (wrote < 0 && errno != EAGAIN && errno != EINTR))
                stdinPipe.reset();
        }
        if (stopAt >= 0 && fds[stopAt].revents) {
            // Ending now: the limit is taken as reached, with the same staged termination.
            run.stopped = true;
            limited = true;
            if (stage == 0) deadline = Clock::now();
            continue;
        }
        for (int i = 0; i < streamCount; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                owners[i]->fd->reset();
                continue;
            }
            if (capture.onOutput)
                capture.onOutput(owners[i] == &streams[0] ? 0 : 1,
                                 std::string_view(buffer, static_cast<std::size_t>(got)));
            auto& sink = *owners[i]->sink;
            const std::size_t room =
                capture.captureLimit > sink.size() ? capture.captureLimit - sink.size() : 0;
            const std::size_t keep = std::min<std::size_t>(room, static_cast<std::size_t>(got));
            sink.append(buffer, keep);
            if (keep < static_cast<std::size_t>(got)) *owners[i]->truncated = true;
        }
    }
    // A child that closed its outputs first still sees the end of its input before it is waited
    // for.
    if (capture.input) stdinPipe.reset();
    run.status =
        run.timedOut || run.stopped ? child.terminate(capture.terminateGrace) : child.wait();
    return run;
}

}  // namespace daridu
