/*
 * Sends diagnostic lines to a replaceable sink, or to standard output when none is set; one mutex
 * serializes writing and swapping the sink.
 */
#include "base/Log.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace daridu {
namespace {
std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
LogSink& sink() {
    static LogSink s;
    return s;
}
}  // namespace

void logLine(std::string_view line) {
    std::lock_guard lock(logMutex());
    if (sink()) {
        sink()(line);
        return;
    }
    // Line and newline go out in one write, then are flushed.
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

LogSink setLogSink(LogSink newSink) {
    std::lock_guard lock(logMutex());
    return std::exchange(sink(), std::move(newSink));
}

}  // namespace daridu
