#pragma once
// The time one request has for paced work (typing, repeated clicks). It is up once the
// request's limit has passed on the platform clock, or when a stop is requested. Paced loops
// ask before each step, so that a huge text or count ends with the request instead of going on
// for days after the requester was told that time ran out.

#include <stop_token>

#include "platform/Clock.hpp"

namespace daridu {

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
