#pragma once
// What the personal-data families need to know about time: the current moment and the person's
// time zone, both asked afresh on every request so that a change of zone applies at once.
// Tests give fixed ones.

#include <chrono>
#include <functional>

#include "base/Dates.hpp"

namespace daridu {

struct PersonalTime {
    std::function<SystemTime()> now = [] { return std::chrono::system_clock::now(); };
    std::function<TimeZone()> zone = [] { return TimeZone::user(); };
};

}  // namespace daridu
