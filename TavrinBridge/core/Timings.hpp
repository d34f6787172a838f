#pragma once
// Every fixed duration of the agent in one value, so that tests can shorten them all.

#include <chrono>

namespace daridu {

struct Timings {
    using Duration = std::chrono::steady_clock::duration;

    Duration requestTimeout = std::chrono::seconds(30);
    Duration pingInterval = std::chrono::seconds(15);
    Duration reconnectDelay = std::chrono::seconds(2);
    Duration activityReset = std::chrono::seconds(2);
};

}  // namespace daridu
