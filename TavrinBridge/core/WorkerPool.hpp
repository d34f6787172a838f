#pragma once
// Threads for blocking handlers. Grows when every worker is busy (handlers wait for children,
// scripts and prompts) up to a ceiling, and shrinks again when workers stay idle. Jobs beyond
// the ceiling wait in order for a worker; a thread that cannot be made is an error, never an
// abort.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Result.hpp"

namespace daridu {

class WorkerPool {
  public:
    // Starts a thread running `body`; the seam where tests make thread creation fail.
    using ThreadStarter = std::function<Result<std::thread>(std::function<void()> body)>;

    // Each busy worker usually waits for a child process (with its own threads) or a prompt;
    // 32 of them stay well inside a user's task limits while the agent serves far more
    // concurrent work than one service asks for, and more would not finish a search sooner on
    // a desktop's few cores. Requests beyond it wait their turn, still within their time-out.
    static constexpr std::size_t kDefaultMaxThreads = 32;

    struct Options {
        std::size_t maxThreads = kDefaultMaxThreads;
        std::chrono::milliseconds idleExit = std::chrono::seconds(10);
        // While every worker is busy, how long a queued job waits for one to come free before
        // another thread is started for it. Short handlers then share the workers there are
        // (a worker takes the next job without sleeping) instead of growing one thread per job
        // in flight; a blocked worker still gets company after this wait. Zero: at once.
        std::chrono::microseconds growAfter{0};
        ThreadStarter startThread;  // empty: std::thread
    };

    explicit WorkerPool(Options options);
    WorkerPool() : WorkerPool(Options{}) {}
    // Waits for the jobs already running; jobs still queued are run first.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues a job for the next free worker, starting a thread when none is free and the
    // ceiling allows. An error (and the job dropped) only when no worker exists at all and none
    // can be started; while workers exist, the job waits for one of them.
    Status submit(std::function<void()> job);

    std::size_t threadCount() const;
    std::size_t queuedCount() const;

    // Starts threads with std::thread, turning a failure into an error.
    static Result<std::thread> standardThread(std::function<void()> body);

  private:
    using Clock = std::chrono::steady_clock;
    struct Queued {
        std::function<void()> job;
        Clock::time_point since;
    };

    void workerLoop();
    void reapFinished();
    // Under the lock: one more worker.
    Status startWorker();
    // Under the lock: makes sure the watcher looks at the queue.
    void watchQueue();
    // Starts a worker whenever the oldest queued job has waited `growAfter` with no worker free.
    void watcherLoop();

    const Options options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable watcherWake_;
    std::deque<Queued> queue_;
    std::thread watcher_;
    bool watching_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t idle_ = 0;
    // Workers started whose thread has not yet reached its loop: each will take a queued job,
    // so neither a submit nor the watcher starts another one for that job.
    std::size_t starting_ = 0;
    bool stopping_ = false;
};

}  // namespace daridu
