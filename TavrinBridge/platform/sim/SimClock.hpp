#pragma once
// Virtual time: it moves only when the agent waits, by exactly the wait, and every wait is
// recorded. Event timings are asserted on the record, without real sleeps.

#include <mutex>
#include <vector>

#include "platform/Clock.hpp"

namespace daridu::sim {

class SimClock final : public Clock {
  public:
    TimePoint now() const override;
    bool sleepFor(Duration duration, std::stop_token stop = {}) override;

    // The waits so far, in order.
    std::vector<Duration> sleeps() const;
    void advance(Duration duration);

  private:
    mutable std::mutex mutex_;
    TimePoint now_{};
    std::vector<Duration> sleeps_;
};

}  // namespace daridu::sim
