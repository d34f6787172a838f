#include "base/Dates.hpp"

#include <date/date.h>

#include <sstream>

namespace daridu {

std::string formatIsoUtc(SystemTime time) {
    // A listing writes one per entry: digits put in place directly, without the stream (and its
    // locale) that date::format sets up for every call. Years of other than four digits keep
    // date::format's own form.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto days = std::chrono::floor<date::days>(seconds);
    const date::year_month_day ymd(days);
    const int year = static_cast<int>(ymd.year());
    if (year < 0 || year > 9999) return date::format("%FT%TZ", seconds);
    const date::hh_mm_ss<std::chrono::seconds> clock(seconds - days);
    char text[] = "0000-00-00T00:00:00Z";
    const auto put = [&text](std::size_t at, unsigned value, std::size_t digits) {
        for (std::size_t i = digits; i-- > 0; value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, static_cast<unsigned>(year), 4);
    put(5, static_cast<unsigned>(ymd.month()), 2);
    put(8, static_cast<unsigned>(ymd.day()), 2);
    put(11, static_cast<unsigned>(clock.hours().count()), 2);
    put(14, static_cast<unsigned>(clock.minutes().count()), 2);
    put(17, static_cast<unsigned>(clock.seconds().count()), 2);
    return std::string(text, sizeof text - 1);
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
