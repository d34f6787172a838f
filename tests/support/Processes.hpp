#pragma once
// Looking at real processes from a test: whether one still runs, waiting (bounded) for its end.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace daridu::test {

// A process counts as gone once it has ended, even if nobody has reaped it yet.
inline bool processAlive(pid_t pid) {
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits (bounded) until the process has ended.
inline bool waitGone(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (processAlive(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace daridu::test
