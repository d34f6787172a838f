#pragma once
// Dates on the wire: ISO 8601 in UTC with "Z" and whole seconds out; ISO 8601 with a zone
// designator in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace daridu {

using SystemTime = std::chrono::system_clock::time_point;

// "2026-12-15T09:30:00Z": UTC, whole seconds (a fraction is cut, not rounded).
std::string formatIsoUtc(SystemTime time);

// A date and time with a zone designator: "Z", "+hh:mm", "-hh:mm" or "+hhmm", seconds and a
// fraction optional ("2026-12-15T10:30Z", "2026-12-15T10:30:00.250+01:00"). Nothing for any
// other text, a time without a designator included.
std::optional<SystemTime> parseIsoDateTime(std::string_view text);

}  // namespace daridu
