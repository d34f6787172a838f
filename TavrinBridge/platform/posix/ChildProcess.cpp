// The parts of ChildProcess every POSIX system shares: waiting, ending, capturing output.
// Starting a child is per system (ChildProcess_<system>.cpp).

#include "platform/posix/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/posix/Pipe.hpp"

namespace daridu {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<ExitStatus> decode(const siginfo_t& info) {
    if (info.si_pid == 0) return std::nullopt;
    ExitStatus s;
    if (info.si_code == CLD_EXITED) {
        s.exited = true;
        s.code = info.si_status;
    } else {
        s.signal = info.si_status;
    }
    return s;
}

// Waits for the child's end without reaping it: the box holds the pid until it is gone.
std::optional<ExitStatus> waitWithoutReaping(pid_t pid, bool block) {
    siginfo_t info{};
    const int flags = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    int r;
    do {
        r = ::waitid(P_PID, static_cast<id_t>(pid), &info, flags);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return ExitStatus{};  // not ours any more: treat as ended
    return decode(info);
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : box_(std::move(other.box_)),
      pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0) terminate();
        box_ = std::move(other.box_);
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) terminate();
}

std::size_t ChildProcess::signalAll(int signal) {
    return box_.signal(signal);
}

std::optional<ExitStatus> ChildProcess::tryWait() {
    if (status_ || pid_ <= 0) return status_;
    status_ = waitWithoutReaping(pid_, false);
    return status_;
}

ExitStatus ChildProcess::wait() {
    if (status_ || pid_ <= 0) return status_.value_or(ExitStatus{});
    status_ = waitWithoutReaping(pid_, true).value_or(ExitStatus{});
    return *status_;
}

ExitStatus ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return ExitStatus{};
    if (tryWait() && box_.empty()) return *status_;
    box_.signal(SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        if (tryWait() && box_.empty()) return *status_;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    box_.kill();  // the child, or what it left, ignored SIGTERM
    return wait();
}

ProcessBox ChildProcess::takeBox() {
    return std::move(box_);
}

namespace {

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

Result<CapturedRun> runCaptured(SpawnOptions options, const CaptureOptions& capture) {
    options.stdoutMode = Stdio::Pipe;
    options.stderrMode = Stdio::Pipe;
    if (capture.input) options.stdinMode = Stdio::Pipe;
    // A stop request wakes the poll below through this pipe.
    std::optional<PipeEnds> wake;
    if (capture.stop.stop_possible()) {
        auto made = makePipe();
        if (!made) return made.error();
        wake = std::move(*made);
    }
    auto spawned = ChildProcess::spawn(options);
    if (!spawned) return spawned.error();
    ChildProcess& child = *spawned;

    // What is left to write to the child's stdin; the pipe closes once it is all written.
    std::string_view input = capture.input ? std::string_view(*capture.input) : std::string_view();
    UniqueFd& stdinPipe = child.stdinPipe();
    if (capture.input) {
        if (input.empty())
            stdinPipe.reset();
        else
            ::fcntl(stdinPipe.get(), F_SETFL, ::fcntl(stdinPipe.get(), F_GETFL) | O_NONBLOCK);
    }
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (wake)
        onStop.emplace(capture.stop, std::function<void()>([fd = wake->write.get()] {
                           [[maybe_unused]] auto n = ::write(fd, "x", 1);
                       }));

    CapturedRun run;
    struct Stream {
        UniqueFd* fd;
        std::string* sink;
        bool* truncated;
    } streams[] = {{&child.stdoutPipe(), &run.out, &run.outTruncated},
                   {&child.stderrPipe(), &run.err, &run.errTruncated}};

    bool limited = capture.timeout.has_value();
    auto deadline = limited ? Clock::now() + *capture.timeout : Clock::time_point::max();
    // Once the limit (or a stop) has come: SIGTERM to the box, then after the grace SIGKILL,
    // then after another grace no more waiting for output held by what escaped the box.
    enum class Stage { Running, Terminating, Killing } stage = Stage::Running;
    bool ending = false;
    char buffer[65536];
    for (;;) {
        const bool streamsOpen = streams[0].fd->valid() || streams[1].fd->valid();
        // Over: the output is closed and the child has exited (or is being ended).
        if (!streamsOpen && (ending || child.tryWait())) break;

        pollfd fds[4];
        Stream* owners[2];
        int n = 0;
        for (auto& s : streams) {
            if (!s.fd->valid()) continue;
            fds[n] = {s.fd->get(), POLLIN, 0};
            owners[n++] = &s;
        }
        const int streamCount = n;
        const int wakeAt = wake && !run.stopped ? n++ : -1;
        if (wakeAt >= 0) fds[wakeAt] = {wake->read.get(), POLLIN, 0};
        const int inputAt = capture.input && stdinPipe.valid() ? n++ : -1;
        if (inputAt >= 0) fds[inputAt] = {stdinPipe.get(), POLLOUT, 0};
        int waitMs = -1;
        if (limited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            waitMs = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30));
        }
        // With the output closed only the child's exit is awaited; it is checked this often.
        if (!streamsOpen) waitMs = waitMs < 0 ? 10 : std::min(waitMs, 10);

        // Checked before every read, so that a child writing without pause is still stopped.
        if (limited && Clock::now() >= deadline) {
            if (stage == Stage::Killing) break;
            if (stage == Stage::Running) {
                ending = true;
                if (!run.stopped) run.timedOut = true;
                run.exitedBeforeLimit = child.tryWait().has_value();
                const std::size_t signalled = child.signalAll(SIGTERM);
                run.endedOthers = signalled - (signalled > 0 && !run.exitedBeforeLimit ? 1 : 0);
                stage = Stage::Terminating;
            } else {
                child.box().kill();
                stage = Stage::Killing;
            }
            deadline = Clock::now() + capture.terminateGrace;
            continue;
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(n), waitMs);
        if (ready <= 0) continue;  // interrupted, timed out, or the limit has come: checked above
        if (inputAt >= 0 && fds[inputAt].revents) {
            const ssize_t wrote =
                writeWithoutSigpipe(stdinPipe.get(), input.substr(0, sizeof buffer));
            if (wrote > 0) input.remove_prefix(static_cast<std::size_t>(wrote));
            // All written, or the child will not read any more: end of its input.
            if (input.empty() || (wrote < 0 && errno != EAGAIN && errno != EINTR))
                stdinPipe.reset();
        }
        if (wakeAt >= 0 && fds[wakeAt].revents) {
            // Ending now: the limit is taken as reached, with the same staged termination.
            run.stopped = true;
            limited = true;
            if (stage == Stage::Running) deadline = Clock::now();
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

    // A child that closed its outputs first still sees the end of its input.
    if (capture.input) stdinPipe.reset();
    if (ending) {
        run.status = child.terminate(capture.terminateGrace);
        return run;
    }
    run.status = child.wait();
    // What the child left running holds its output no longer: a daemon started on purpose.
    // Processes that are only just ending (their descriptors already closed) are given a
    // moment to go first.
    auto left = child.box().members();
    for (int check = 0; check < 5 && !left.empty(); ++check) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        left = child.box().members();
    }
    if (!left.empty()) {
        if (capture.keepDetached) {
            run.leftRunning = child.takeBox();
        } else {
            run.endedOthers = left.size();
            child.terminate(capture.terminateGrace);
        }
    }
    return run;
}

}  // namespace daridu
