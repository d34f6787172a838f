#pragma once
// Diagnostics: single lines on standard output, never shown to the user. Tests may redirect
// them to a sink of their own.

#include <functional>
#include <string_view>

namespace daridu {

void logLine(std::string_view line);

// Replaces where lines go; an empty function restores standard output. Returns the old sink.
using LogSink = std::function<void(std::string_view)>;
LogSink setLogSink(LogSink sink);

}  // namespace daridu
