#include "platform/sim/SimClock.hpp"

namespace daridu::sim {

Clock::TimePoint SimClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Never blocks: a stop already requested returns false without recording or moving time; otherwise
// the wait is logged and time jumps by it.
bool SimClock::sleepFor(Duration duration, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    now_ += duration;
    return true;
}

std::vector<Clock::Duration> SimClock::sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

// Moves time without logging a sleep.
void SimClock::advance(Duration duration) {
    std::lock_guard lock(mutex_);
    now_ += duration;
}

}  // namespace daridu::sim
