#pragma once
// Threads for blocking handlers. Grows when every worker is busy (handlers wait for children,
// scripts and prompts), up to an optional cap beyond which jobs wait in line, and shrinks again
// when workers stay idle.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace daridu {

class WorkerPool {
  public:
    explicit WorkerPool(std::chrono::milliseconds idleExit = std::chrono::seconds(10),
                        std::size_t maxThreads = std::numeric_limits<std::size_t>::max());
    // Waits for the jobs already running; jobs still queued are run first.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job);

    std::size_t threadCount() const;

  private:
    void workerLoop();
    void reapFinished();

    const std::chrono::milliseconds idleExit_;
    const std::size_t maxThreads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace daridu
