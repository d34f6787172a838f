#pragma once
// What /proc says about a running process: resident memory now and at its peak, CPU time used.

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace daridu::bench {

struct MemoryFigures {
    long rssKiB = 0;   // VmRSS
    long peakKiB = 0;  // VmHWM
};

std::optional<MemoryFigures> memoryOf(pid_t pid);
// User plus system time so far.
std::optional<std::chrono::microseconds> cpuTimeOf(pid_t pid);

}  // namespace daridu::bench
