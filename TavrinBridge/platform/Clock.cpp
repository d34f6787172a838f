#include "platform/Clock.hpp"

#include <condition_variable>
#include <mutex>

namespace daridu {

bool SteadyClock::sleepFor(Duration duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing notifies: the wait ends at the deadline or at the stop request.
    return !wake.wait_for(lock, stop, duration, [] { return false; });
}

}  // namespace daridu
