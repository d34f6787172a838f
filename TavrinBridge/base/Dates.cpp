#include "base/Dates.hpp"

#include <date/date.h>

#include <sstream>

namespace daridu {

std::string formatIsoUtc(SystemTime time) {
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(time));
}

std::optional<SystemTime> parseIsoDateTime(std::string_view text) {
    // Tried in turn; each must consume the whole text. %Ez reads "+hh:mm", %z "+hhmm"; a
    // trailing "Z" is a literal that stands for UTC.
    static constexpr const char* kFormats[] = {"%FT%TZ",   "%FT%RZ",  "%FT%T%Ez",
                                               "%FT%R%Ez", "%FT%T%z", "%FT%R%z"};
    for (const char* format : kFormats) {
        std::istringstream in{std::string(text)};
        date::sys_time<std::chrono::microseconds> parsed;
        in >> date::parse(format, parsed);
        if (in.fail()) continue;
        if (in.peek() != std::char_traits<char>::eof()) continue;
        return std::chrono::time_point_cast<SystemTime::duration>(parsed);
    }
    return std::nullopt;
}

}  // namespace daridu
