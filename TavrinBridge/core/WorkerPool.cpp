#include "core/WorkerPool.hpp"

#include <algorithm>

namespace daridu {

WorkerPool::WorkerPool(std::chrono::milliseconds idleExit, std::size_t maxThreads)
    : idleExit_(idleExit), maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads) t.join();
}

void WorkerPool::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    reapFinished();
    queue_.push_back(std::move(job));
    if (idle_ >= queue_.size() || threads_.size() >= maxThreads_) {
        wake_.notify_one();
        return;
    }
    threads_.emplace_back([this] { workerLoop(); });
}

std::size_t WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size() - finished_.size();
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
    for (;;) {
        while (queue_.empty()) {
            if (stopping_) return;
            ++idle_;
            const bool woke =
                wake_.wait_for(lock, idleExit_, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (!woke) {
                if (!queue_.empty()) break;
                finished_.push_back(std::this_thread::get_id());
                return;
            }
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace daridu
