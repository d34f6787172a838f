#pragma once
// What the shell tests share: a temporary home directory, a family on shortened timings with
// /bin/sh as the shell, and waits on real processes.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "actions/shell/ShellBridge.hpp"

namespace daridu::testing {

using namespace std::chrono_literals;

class TempHome {
  public:
    TempHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "daridu-shell-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = std::filesystem::canonical(pattern);
    }
    ~TempHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline Timings shortTimings() {
    Timings t;
    t.shellTerminateGrace = 200ms;
    t.sessionStartWait = 0ms;
    t.sessionSendSettle = 10ms;
    t.sessionSendWait = 0ms;
    t.sessionReadWait = 0ms;
    t.sessionInputTimeout = 300ms;
    return t;
}

inline std::string text(const ActionResult& result, std::string_view key) {
    const auto* map = result.asMap();
    const auto* value = map ? map->find(key) : nullptr;
    return value && value->asString() ? *value->asString() : std::string("<absent>");
}

inline std::optional<std::int64_t> integer(const ActionResult& result, std::string_view key) {
    const auto* map = result.asMap();
    const auto* value = map ? map->find(key) : nullptr;
    return value ? value->asInteger() : std::nullopt;
}

inline bool has(const ActionResult& result, std::string_view key) {
    const auto* map = result.asMap();
    return map && map->contains(key);
}

// A process counts as gone once it has ended, even if nobody has reaped it yet.
inline bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits (bounded) until the process has ended.
inline bool waitGone(pid_t pid, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (processAlive(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace daridu::testing
