#include "core/WorkerPool.hpp"

#include <algorithm>
#include <system_error>

namespace daridu {

WorkerPool::WorkerPool(Options options) : options_(std::move(options)) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    watcherWake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    for (auto& t : threads) t.join();
}

Result<std::thread> WorkerPool::standardThread(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& e) {
        return Error::fromErrno(e.code().value());
    }
}

Status WorkerPool::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    reapFinished();
    queue_.push_back({std::move(job), Clock::now()});
    if (idle_ + starting_ >= queue_.size()) {
        wake_.notify_one();
        return {};
    }
    const std::size_t live = threads_.size() - finished_.size();
    if (live >= std::max<std::size_t>(options_.maxThreads, 1)) return {};  // waits its turn
    if (live > 0 && options_.growAfter.count() > 0) {
        watchQueue();  // a worker coming free soon takes it; else the watcher adds one
        return {};
    }
    auto started = startWorker();
    if (started || live > 0) return {};  // else a running worker takes it when it is free
    queue_.pop_back();
    return started;
}

Status WorkerPool::startWorker() {
    auto body = [this] { workerLoop(); };
    auto started = options_.startThread ? options_.startThread(body) : standardThread(body);
    if (!started) return started.error();
    threads_.push_back(std::move(*started));
    ++starting_;
    return {};
}

void WorkerPool::watchQueue() {
    if (!watcher_.joinable()) {
        auto started = standardThread([this] { watcherLoop(); });
        if (!started) {
            (void)startWorker();  // no watcher: grow at once, as without a wait
            return;
        }
        watcher_ = std::move(*started);
    }
    if (!watching_) {
        watching_ = true;
        watcherWake_.notify_one();
    }
}

void WorkerPool::watcherLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        watcherWake_.wait(lock, [&] { return stopping_ || watching_; });
        if (stopping_) return;
        while (!stopping_ && queue_.size() > idle_ + starting_) {
            const auto due = queue_.front().since + options_.growAfter;
            if (Clock::now() < due) {
                watcherWake_.wait_until(lock, due);
                continue;
            }
            const std::size_t live = threads_.size() - finished_.size();
            if (live >= std::max<std::size_t>(options_.maxThreads, 1) || !startWorker()) break;
            // The new worker takes the oldest job; the next one waits its own time.
            watcherWake_.wait_until(lock, Clock::now() + options_.growAfter);
        }
        watching_ = false;
    }
}

std::size_t WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - finished_.size();
}

std::size_t WorkerPool::queuedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// Joins threads that left on their own after idling; called under the lock.
void WorkerPool::reapFinished() {
    for (const auto id : finished_) {
        auto it = std::find_if(threads_.begin(), threads_.end(),
                               [&](const std::thread& t) { return t.get_id() == id; });
        if (it != threads_.end()) {
            it->join();  // the thread has left its loop; join returns at once
            threads_.erase(it);
        }
    }
    finished_.clear();
}

void WorkerPool::workerLoop() {
    std::unique_lock lock(mutex_);
    --starting_;
    for (;;) {
        while (queue_.empty()) {
            if (stopping_) return;
            ++idle_;
            const bool woke = wake_.wait_for(lock, options_.idleExit,
                                             [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (!woke) {
                if (!queue_.empty()) break;
                finished_.push_back(std::this_thread::get_id());
                return;
            }
        }
        auto job = std::move(queue_.front().job);
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace daridu
