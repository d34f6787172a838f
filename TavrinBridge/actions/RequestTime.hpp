#pragma once
// The time one request has for paced work (typing, repeated clicks). It is up once the
// request's limit has passed on the platform clock, or when a stop is requested. Paced loops
// ask before each step, so that a huge text or count ends with the request instead of going on
// for days after the requester was told that time ran out.

#include <stop_token>

#include "core/ActionTypes.hpp"
#include "platform/Clock.hpp"

namespace daridu {

// The stop a request's paced work obeys: the request's own (it is withdrawn when its time-out
// answer has gone, and follows the agent's end), or the family's when the caller gave none.
inline std::stop_token requestStop(const ActionParams& params, std::stop_token familyStop) {
    auto own = params.stopToken();
    return own.stop_possible() ? own : familyStop;
}

class RequestTime {
  public:
    RequestTime(Clock& clock, Clock::Duration limit, std::stop_token stop)
        : clock_(clock), deadline_(clock.now() + limit), stop_(std::move(stop)) {}

    bool isUp() const { return stop_.stop_requested() || clock_.now() >= deadline_; }
    // Waits on the platform clock; a stop request cuts the wait short.
    void wait(Clock::Duration duration) { clock_.sleepFor(duration, stop_); }

  private:
    Clock& clock_;
    const Clock::TimePoint deadline_;
    const std::stop_token stop_;
};

}  // namespace daridu
