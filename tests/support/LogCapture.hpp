#pragma once
// Takes the agent's log lines for as long as it lives (with the moment each was written), and
// gives them back to standard output when it ends. Safe to read while other threads log.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.hpp"

namespace daridu::test {

class LogCapture {
  public:
    struct Line {
        std::chrono::steady_clock::time_point at;
        std::string text;
    };

    LogCapture() {
        previous_ = setLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({std::chrono::steady_clock::now(), std::string(line)});
        });
    }
    ~LogCapture() { setLogSink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& l : lines_) texts.push_back(l.text);
        return texts;
    }
    std::vector<Line> starting(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        std::vector<Line> found;
        for (const auto& l : lines_)
            if (l.text.starts_with(prefix)) found.push_back(l);
        return found;
    }
    std::size_t count(std::string_view prefix) const { return starting(prefix).size(); }

  private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    LogSink previous_;
};

}  // namespace daridu::test
