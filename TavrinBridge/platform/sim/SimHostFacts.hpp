/*
 * Returns host facts from one Facts value the test can swap at any time. Each getter copies a
 * single field under the mutex through the get template; set replaces the whole record at once, so
 * no getter sees a half-updated record.
 */
#pragma once
// Host facts the test sets.

#include <mutex>

#include "platform/HostFacts.hpp"

namespace daridu::sim {

class SimHostFacts final : public HostFacts {
  public:
    std::optional<DynamicMap> firstPowerSource() override { return get(&Facts::powerSource); }
    std::optional<VolumeSizes> homeVolume() override { return get(&Facts::homeVolume); }
    std::optional<std::string> localizedHostName() override {
        return get(&Facts::localizedHostName);
    }
    std::string networkHostName() override { return get(&Facts::networkHostName); }
    std::string userName() override { return get(&Facts::userName); }
    std::string osVersion() override { return get(&Facts::osVersion); }
    double uptimeSeconds() override { return get(&Facts::uptimeSeconds); }

    // A laptop on mains power by default.
    struct Facts {
        std::optional<DynamicMap> powerSource =
            DynamicMap{{"Current Capacity", 80}, {"Power Source State", "AC Power"}};
        std::optional<VolumeSizes> homeVolume = VolumeSizes{3LL << 29, 1LL << 34};
        std::optional<std::string> localizedHostName = "Sim Desktop";
        std::string networkHostName = "sim-desktop.local";
        std::string userName = "sim";
        std::string osVersion = "Sim OS 1.0";
        double uptimeSeconds = 5400;
    };
    // Replaces every fact; to change one, pass a Facts with the other defaults kept.
    void set(Facts facts) {
        std::lock_guard lock(mutex_);
        facts_ = std::move(facts);
    }

  private:
    // Takes a pointer to a Facts member: get(&Facts::userName) returns "sim" with the defaults,
    // copied out under the lock.
    template <class T>
    T get(T Facts::*field) const {
        std::lock_guard lock(mutex_);
        return facts_.*field;
    }

    mutable std::mutex mutex_;
    Facts facts_;
};

}  // namespace daridu::sim
