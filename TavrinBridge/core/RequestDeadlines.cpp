#include "core/RequestDeadlines.hpp"

#include <algorithm>

namespace daridu {

void RequestDeadlines::Entry::settle() {
    if (settled_) return;
    settled_ = true;
    expired_ = nullptr;
    if (owner_) owner_->onSettled();
}

RequestDeadlines::RequestDeadlines(boost::asio::io_context& loop, Clock::duration limit)
    : timer_(loop), limit_(limit) {}

RequestDeadlines::~RequestDeadlines() {
    // What an entry would have run may hold the entry itself (through its request).
    for (auto& queued : entries_) {
        queued.entry->owner_ = nullptr;
        queued.entry->expired_ = nullptr;
    }
}

std::shared_ptr<RequestDeadlines::Entry> RequestDeadlines::start(std::function<void()> expired) {
    std::shared_ptr<Entry> entry(new Entry(*this, std::move(expired)));
    entries_.push_back({Clock::now() + limit_, entry});
    arm();
    return entry;
}

void RequestDeadlines::onSettled() {
    ++settledInQueue_;
    dropSettledFront();
    // Requests that end out of order leave settled entries behind a slow one; dropping them once
    // they are half of the queue keeps it within twice the requests in flight, in linear time.
    if (entries_.size() >= 64 && settledInQueue_ * 2 >= entries_.size()) {
        std::erase_if(entries_, [](const Queued& q) {
            if (!q.entry->settled_) return false;
            q.entry->owner_ = nullptr;
            return true;
        });
        settledInQueue_ = 0;
    }
}

void RequestDeadlines::dropSettledFront() {
    while (!entries_.empty() && entries_.front().entry->settled_) {
        entries_.front().entry->owner_ = nullptr;
        entries_.pop_front();
        --settledInQueue_;
    }
}

// The timer waits for the earliest deadline held. When that entry settles first, the timer is
// left as it is: it wakes early once and waits again for the next one.
void RequestDeadlines::arm() {
    if (armed_ || entries_.empty()) return;
    armed_ = true;
    timer_.expires_at(entries_.front().deadline);
    timer_.async_wait([this, alive = std::weak_ptr<int>(life_)](boost::system::error_code ec) {
        if (ec || alive.expired()) return;
        onTimer();
    });
}

void RequestDeadlines::onTimer() {
    armed_ = false;
    const auto now = Clock::now();
    dropSettledFront();
    while (!entries_.empty() && entries_.front().deadline <= now) {
        auto entry = std::move(entries_.front().entry);
        entries_.pop_front();
        entry->owner_ = nullptr;
        auto expired = std::move(entry->expired_);
        entry->settled_ = true;
        if (expired) expired();  // may start or settle other requests
        dropSettledFront();
    }
    arm();
}

}  // namespace daridu
