/*
 * Runs posted jobs one at a time on a worker thread started by the first post; one mutex guards
 * the queue and the busy and closing flags, and one condition variable wakes both the worker and
 * the destructor.
 */
#include "platform/ServiceThread.hpp"

namespace daridu {

ServiceThread::ServiceThread(std::chrono::milliseconds exitGrace) : exitGrace_(exitGrace) {}

ServiceThread::~ServiceThread() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    wake_.notify_all();
    if (!thread_.joinable()) return;
    // The worker notifies after each job, so this returns once the queue is empty and no job is
    // running, or after exitGrace.
    wake_.wait_for(lock, exitGrace_, [&] { return queue_.empty() && !busy_; });
    stop_.request_stop();
    lock.unlock();
    thread_.join();
}

void ServiceThread::post(Job job, bool supersedes) {
    std::lock_guard lock(mutex_);
    if (supersedes && !queue_.empty() && queue_.back().supersedes)
        queue_.back().job = std::move(job);
    else
        queue_.push_back({std::move(job), supersedes});
    if (!thread_.joinable()) thread_ = std::thread([this] { run(stop_.get_token()); });
    wake_.notify_all();
}

void ServiceThread::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return !queue_.empty() || closing_; });
        if (queue_.empty()) return;  // closing, nothing left
        Job job = std::move(queue_.front().job);
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        job(stop);
        lock.lock();
        busy_ = false;
        wake_.notify_all();
    }
}

}  // namespace daridu
