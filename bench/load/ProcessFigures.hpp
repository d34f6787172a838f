#pragma once
// What /proc says about a running process: resident memory now and at its peak, CPU time used.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daridu::bench {

struct MemoryFigures {
    long rssKiB = 0;   // VmRSS
    long peakKiB = 0;  // VmHWM
    long anonKiB = 0;  // RssAnon: heap, stacks
    long fileKiB = 0;  // RssFile: mapped files (the program and its shared libraries)
};

std::optional<MemoryFigures> memoryOf(pid_t pid);
// Resident KiB per mapped file (anonymous memory as "[anon]", the heap as "[heap]"), largest
// first: where the resident memory is.
std::vector<std::pair<std::string, long>> residentByMapping(pid_t pid);
// User plus system time so far.
std::optional<std::chrono::microseconds> cpuTimeOf(pid_t pid);

}  // namespace daridu::bench
