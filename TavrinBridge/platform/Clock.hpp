#pragma once
// Time as the families see it: the monotonic now, and waits that a stop request cuts short.
// The simulated clock advances only when waited on, so timing-exact event sequences are
// tested without real sleeps.

#include <chrono>
#include <stop_token>

#include "platform/PlatformService.hpp"

namespace daridu {

class Clock : public PlatformService {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual TimePoint now() const = 0;
    // Waits `duration`; returns false when `stop` was requested first.
    virtual bool sleepFor(Duration duration, std::stop_token stop = {}) = 0;
};

// The real monotonic clock.
class SteadyClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    bool sleepFor(Duration duration, std::stop_token stop = {}) override;
};

}  // namespace daridu
