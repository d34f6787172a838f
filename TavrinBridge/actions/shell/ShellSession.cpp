#include "actions/shell/ShellSession.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/Text.hpp"
#include "platform/posix/Pipe.hpp"

namespace daridu {
namespace {

constexpr std::size_t kReadCap = 51'200;
constexpr std::string_view kReadMarker = "\n...[truncated]";

// Keeps SIGPIPE from this thread while it writes to a pipe, whatever the process does with the
// signal: a write to a closed pipe then fails with EPIPE, and the signal it raised is taken back
// before the old mask returns. Pipes have no MSG_NOSIGNAL; this is the per-thread equivalent.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigpipeBlock() {
        if (!alreadyPending_) {
            const timespec now{0, 0};
            while (::sigtimedwait(&pipeOnly_, nullptr, &now) == SIGPIPE) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool alreadyPending_ = false;
};

std::vector<std::string> environmentEntries(const std::map<std::string, std::string>& env) {
    std::vector<std::string> entries;
    entries.reserve(env.size());
    for (const auto& [key, value] : env) entries.push_back(key + "=" + value);
    return entries;
}

}  // namespace

ShellSession::ShellSession(Options options)
    : name_(options.name), created_(options.created), options_(std::move(options)) {}

ShellSession::~ShellSession() {
    terminate();
    std::lock_guard lock(processLock_);
    if (process_) process_->terminate(options_.terminateGrace);
}

Status ShellSession::start() {
    auto wake = makePipe();
    if (!wake) return wake.error();
    wakeRead_ = std::move(wake->read);
    wakeWrite_ = std::move(wake->write);

    SpawnOptions spawn;
    spawn.path = options_.command;
    spawn.args = options_.args;
    if (!options_.workingDirectory.empty()) spawn.workingDirectory = options_.workingDirectory;
    if (options_.env) spawn.setEnvironment = environmentEntries(*options_.env);
    spawn.stdinMode = Stdio::Pipe;
    spawn.stdoutMode = Stdio::Pipe;
    spawn.stderrMode = Stdio::Pipe;
    auto spawned = ChildProcess::spawn(spawn);
    if (!spawned) return spawned.error();

    std::lock_guard lock(processLock_);
    process_.emplace(std::move(*spawned));
    pid_ = process_->pid();
    // Writes wait with a time limit instead of blocking on a program that stopped reading.
    const int in = process_->stdinPipe().get();
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
    try {
        collector_ = std::thread([this] { collectOutput(); });
    } catch (const std::system_error& e) {
        // No thread to collect the output: the program is ended (with what it started) at once.
        process_.reset();
        return Error::fromErrno(e.code().value());
    }
    return {};
}

bool ShellSession::isRunning() {
    std::lock_guard lock(processLock_);
    if (!process_) return false;
    process_->tryWait();
    return process_->running();
}

// Stands in for the readability handlers of both output pipes: whatever arrives is appended to
// its buffer, until both streams end or the session is terminated.
void ShellSession::collectOutput() {
    const int outFd = process_->stdoutPipe().get();
    const int errFd = process_->stderrPipe().get();
    struct Stream {
        int fd;
        std::string* buffer;
        Utf8Chunker chunker;
        bool open = true;
    } streams[] = {{outFd, &outputBuffer_, {}}, {errFd, &errorBuffer_, {}}};

    char chunk[65536];
    while (streams[0].open || streams[1].open) {
        pollfd fds[3] = {{wakeRead_.get(), POLLIN, 0},
                         {streams[0].open ? outFd : -1, POLLIN, 0},
                         {streams[1].open ? errFd : -1, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;  // terminated: the handlers are gone
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            auto& stream = streams[i];
            const ssize_t got = ::read(stream.fd, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                stream.open = false;
                continue;
            }
            // A piece that is not valid UTF-8 is dropped whole.
            auto text = stream.chunker.next(std::string_view(chunk, static_cast<size_t>(got)));
            if (!text || text->empty()) continue;
            std::lock_guard lock(bufferLock_);
            if (stream.buffer->size() < kBufferLimit) stream.buffer->append(*text);
            bufferChanged_.notify_all();
        }
    }
    std::lock_guard lock(bufferLock_);
    streamsEnded_ = true;
    bufferChanged_.notify_all();
}

ShellSession::SendOutcome ShellSession::send(std::string_view text, Clock::duration timeout) {
    std::string line(text);
    line.push_back('\n');
    std::lock_guard inputLock(inputLock_);
    int fd = -1;
    {
        std::lock_guard lock(processLock_);
        if (!process_ || terminated_) return SendOutcome::InputClosed;
        fd = process_->stdinPipe().get();
    }
    SigpipeBlock noSigpipe;
    const auto deadline = Clock::now() + timeout;
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) return SendOutcome::InputClosed;
        if (n < 0 && errno != EAGAIN) return SendOutcome::InputClosed;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return SendOutcome::InputStalled;
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
    }
    return SendOutcome::Sent;
}

std::pair<std::string, std::string> ShellSession::readOutput(Clock::duration wait,
                                                             std::stop_token stop) {
    if (wait > Clock::duration::zero()) {
        std::mutex mutex;
        std::unique_lock lock(mutex);
        std::condition_variable_any().wait_for(lock, stop, wait, [] { return false; });
    }
    std::string out, err;
    {
        std::lock_guard lock(bufferLock_);
        out.swap(outputBuffer_);
        err.swap(errorBuffer_);
    }
    return {capText(std::move(out), kReadCap, kReadCap, kReadMarker),
            capText(std::move(err), kReadCap, kReadCap, kReadMarker)};
}

void ShellSession::terminate() {
    {
        std::lock_guard lock(processLock_);
        if (terminated_) return;
        terminated_ = true;
    }
    if (collector_.joinable()) {
        const char stop = 1;
        [[maybe_unused]] const auto n = ::write(wakeWrite_.get(), &stop, 1);
        collector_.join();
    }
    std::lock_guard lock(processLock_);
    // Everything it started, even when the program itself has already ended: what it left in
    // the background, also outside its process group, goes with it.
    if (process_) process_->signalAll(SIGTERM);
}

bool ShellSession::waitForOutput(std::size_t bytes, Clock::duration timeout) {
    std::unique_lock lock(bufferLock_);
    return bufferChanged_.wait_for(lock, timeout, [&] {
        return streamsEnded_ || (bytes != SIZE_MAX && outputBuffer_.size() >= bytes);
    });
}

}  // namespace daridu
