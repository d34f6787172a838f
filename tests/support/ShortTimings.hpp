#pragma once
// The timings every test starts from: the waits a test sits through are short, and the limits
// a passing test never reaches (request time-out, ping) are long, so that a loaded machine does
// not fail it. A test that checks one of them sets its own value.

#include <chrono>

#include "core/Timings.hpp"

namespace daridu::test {

inline Timings shortTimings() {
    using namespace std::chrono_literals;
    Timings t;
    t.requestTimeout = 20s;
    t.pingInterval = 10min;
    t.reconnectDelay = 150ms;
    t.activityReset = 50ms;
    t.shellTerminateGrace = 200ms;
    t.sessionStartWait = 0ms;
    t.sessionSendSettle = 10ms;
    t.sessionSendWait = 0ms;
    t.sessionReadWait = 0ms;
    t.sessionInputTimeout = 300ms;
    return t;
}

}  // namespace daridu::test
