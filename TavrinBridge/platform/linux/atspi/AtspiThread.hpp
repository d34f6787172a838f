#pragma once
// The one thread that talks to AT-SPI. libatspi is not thread-safe, so every call into it runs
// here, on a GLib main loop of its own context (libatspi's D-Bus connection is attached to it,
// so its events are dispatched between calls). Callers hand a job over and wait for its answer
// until a deadline; a caller that gives up leaves the job to finish (or time out inside libatspi)
// on its own, and never waits longer than its deadline.

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/Result.hpp"

namespace daridu::atspi {

class AtspiThread {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    AtspiThread();
    // Quits the loop (jobs still queued are dropped, their waiters told so) and joins.
    ~AtspiThread();
    AtspiThread(const AtspiThread&) = delete;
    AtspiThread& operator=(const AtspiThread&) = delete;

    // The context libatspi is attached to (atspi_set_main_context), owned by this thread.
    GMainContext* context() const { return context_; }
    bool onThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs `job` on the thread and returns its answer, or an error once `deadline` has passed.
    // Called on the thread itself, it runs at once.
    template <class T>
    Result<T> call(std::function<Result<T>()> job, Deadline deadline);

    // Queues `job` without waiting for it (releasing references).
    void post(std::function<void()> job);

  private:
    template <class T>
    struct Slot {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result<T>> answer;
    };

    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
};

// What a waiter is told when the thread did not answer in time.
Error lateAnswer();

template <class T>
Result<T> AtspiThread::call(std::function<Result<T>()> job, Deadline deadline) {
    if (onThread()) return job();
    if (std::chrono::steady_clock::now() >= deadline) return lateAnswer();
    auto slot = std::make_shared<Slot<T>>();
    post([slot, job = std::move(job)] {
        Result<T> answer = job();
        std::lock_guard lock(slot->mutex);
        slot->answer.emplace(std::move(answer));
        slot->done.notify_all();
    });
    std::unique_lock lock(slot->mutex);
    if (!slot->done.wait_until(lock, deadline, [&] { return slot->answer.has_value(); }))
        return lateAnswer();
    return std::move(*slot->answer);
}

}  // namespace daridu::atspi
