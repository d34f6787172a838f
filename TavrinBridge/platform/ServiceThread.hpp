#pragma once
// A thread of its own for a platform service whose calls may block for long (a secure store
// waiting for an unlock prompt or for a service that never answers), so that its callers, the
// main loop above all, never wait for it. Jobs run one at a time in the order they were posted.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace daridu {

class ServiceThread {
  public:
    // A job is told through its token when the service is ending and should give up waiting.
    using Job = std::function<void(std::stop_token)>;

    // `exitGrace`: how long destruction lets queued jobs finish before it asks them to stop.
    explicit ServiceThread(std::chrono::milliseconds exitGrace);
    // Lets the queue drain for up to the grace, then requests a stop; every job still queued
    // runs (with its stop requested) before the thread is joined.
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Queues a job; the thread starts with the first one. A job posted as `supersedes` replaces
    // the last queued job when that one was posted the same way and has not started: of two
    // saves in a row only the later one matters.
    void post(Job job, bool supersedes = false);

  private:
    struct Queued {
        Job job;
        bool supersedes = false;
    };
    void run(std::stop_token stop);

    const std::chrono::milliseconds exitGrace_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Queued> queue_;
    bool busy_ = false;
    bool closing_ = false;
    std::stop_source stop_;
    std::thread thread_;  // last: started after everything it uses
};

}  // namespace daridu
