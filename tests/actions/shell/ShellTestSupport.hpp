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
#include "support/Processes.hpp"
#include "support/ShortTimings.hpp"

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

using test::shortTimings;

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

using test::processAlive;
using test::waitGone;

}  // namespace daridu::testing
