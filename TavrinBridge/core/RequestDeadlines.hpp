#pragma once
// The time limit of every request in flight, kept by one timer. Every request gets the same
// limit and requests start in time order, so their deadlines come in order: a queue holds them
// and the one timer waits for the earliest. A request that ends in time only marks its entry;
// nothing is cancelled or re-armed per request. Runs on the main loop, no locks.

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace daridu {

class RequestDeadlines {
  public:
    using Clock = std::chrono::steady_clock;

    // One request's place in the queue.
    class Entry {
      public:
        // The request ended in time: its `expired` is never called (and is dropped now).
        void settle();
        bool settled() const { return settled_; }

      private:
        friend class RequestDeadlines;
        explicit Entry(RequestDeadlines& owner, std::function<void()> expired)
            : owner_(&owner), expired_(std::move(expired)) {}
        RequestDeadlines* owner_;  // cleared when the queue goes first
        std::function<void()> expired_;
        bool settled_ = false;
    };

    RequestDeadlines(boost::asio::io_context& loop, Clock::duration limit);
    ~RequestDeadlines();
    RequestDeadlines(const RequestDeadlines&) = delete;
    RequestDeadlines& operator=(const RequestDeadlines&) = delete;

    // Starts the limit of one request now; `expired` runs on the loop when it passes unsettled.
    std::shared_ptr<Entry> start(std::function<void()> expired);

    // Requests whose limit is still running, and entries held (settled ones wait to be dropped).
    std::size_t pendingCount() const { return entries_.size() - settledInQueue_; }
    std::size_t heldCount() const { return entries_.size(); }

  private:
    struct Queued {
        Clock::time_point deadline;
        std::shared_ptr<Entry> entry;
    };

    void onSettled();
    void dropSettledFront();
    void arm();
    void onTimer();

    boost::asio::steady_timer timer_;
    const Clock::duration limit_;
    std::deque<Queued> entries_;
    std::size_t settledInQueue_ = 0;
    bool armed_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace daridu
