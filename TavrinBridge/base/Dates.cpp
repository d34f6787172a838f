#include "base/Dates.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace daridu {
namespace {

// Reads `text` with the first of `formats` that consumes all of it.
template <std::size_t N>
std::optional<SystemTime> parseWith(std::string_view text, const char* const (&formats)[N]) {
    for (const char* format : formats) {
        std::istringstream in{std::string(text)};
        date::sys_time<std::chrono::microseconds> parsed;
        in >> date::parse(format, parsed);
        if (in.fail()) continue;
        if (in.peek() != std::char_traits<char>::eof()) continue;
        // Outside the clock's range (about 1677 to 2262) the cast would wrap round to another
        // date: such a text does not parse.
        using std::chrono::microseconds;
        constexpr auto kFirst =
            std::chrono::ceil<microseconds>(SystemTime::min().time_since_epoch());
        constexpr auto kLast =
            std::chrono::floor<microseconds>(SystemTime::max().time_since_epoch());
        if (parsed.time_since_epoch() < kFirst || parsed.time_since_epoch() > kLast)
            return std::nullopt;
        return std::chrono::time_point_cast<SystemTime::duration>(parsed);
    }
    return std::nullopt;
}

// The instant a wall clock in `zone` shows `local`: a skipped time is read with the offset
// before the change (so it lands after it by the gap), a repeated one at its first occurrence.
date::sys_seconds resolveLocal(const date::time_zone& zone, date::local_seconds local) {
    const auto info = zone.get_info(local);
    if (info.result == date::local_info::nonexistent)
        return date::sys_seconds{local.time_since_epoch() - info.first.offset};
    return zone.to_sys(local, date::choose::earliest);
}

// `time` plus `fraction` on the clock, or the clock's first or last whole second when it lies
// beyond them (about 1677-09-21 and 2262-04-11).
SystemTime clampToClock(date::sys_seconds time, SystemTime::duration fraction) {
    using std::chrono::seconds;
    const auto first = std::chrono::ceil<seconds>(SystemTime::min().time_since_epoch());
    const auto last = std::chrono::floor<seconds>(SystemTime::max().time_since_epoch());
    if (time.time_since_epoch() <= first) return SystemTime{first};
    if (time.time_since_epoch() >= last) return SystemTime{last};
    return SystemTime{time.time_since_epoch()} + fraction;
}

const date::time_zone* utcZone() {
    static const date::time_zone* zone = date::locate_zone("UTC");
    return zone;
}

}  // namespace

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
    // %Ez reads "+hh:mm", %z "+hhmm"; a trailing "Z" is a literal that stands for UTC.
    static constexpr const char* kFormats[] = {"%FT%TZ",   "%FT%RZ",  "%FT%T%Ez",
                                               "%FT%R%Ez", "%FT%T%z", "%FT%R%z"};
    return parseWith(text, kFormats);
}

std::optional<SystemTime> parseInternetDateTime(std::string_view text) {
    // %T would take a fraction, so the fixed shape is checked first: "YYYY-MM-DDTHH:MM:SS"
    // followed by "Z" or "+hh:mm".
    if (text.size() != 20 && text.size() != 25) return std::nullopt;
    if (text.size() == 20 && text[19] != 'Z') return std::nullopt;
    if (text.size() == 25 && ((text[19] != '+' && text[19] != '-') || text[22] != ':'))
        return std::nullopt;
    static constexpr const char* kFormats[] = {"%Y-%m-%dT%H:%M:%SZ", "%Y-%m-%dT%H:%M:%S%Ez"};
    return parseWith(text, kFormats);
}

TimeZone::TimeZone() : zone_(utcZone()) {}

std::optional<TimeZone> TimeZone::named(std::string_view name) {
    if (name.empty()) return std::nullopt;
    try {
        return TimeZone(date::locate_zone(name));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

TimeZone TimeZone::user() {
    // $TZ may start with ':' (a file name relative to the zone folder, in glibc's form).
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name = tz;
        if (name.front() == ':') name.remove_prefix(1);
        if (auto zone = named(name)) return *zone;
    }
    try {
        return TimeZone(date::current_zone());
    } catch (const std::runtime_error&) {
        return TimeZone();
    }
}

std::string_view TimeZone::name() const {
    return zone_->name();
}

SystemTime TimeZone::addDays(SystemTime time, std::int32_t days) const {
    // In whole seconds, whose range is far wider than the clock's; the fraction is put back
    // at the end.
    const auto local = date::floor<std::chrono::seconds>(zone_->to_local(time));
    const auto fraction = time - date::floor<std::chrono::seconds>(time);
    const auto day = date::floor<date::days>(local);
    const date::local_seconds moved =
        date::local_days{day + date::days{days}} + (local - date::local_seconds{day});
    return clampToClock(resolveLocal(*zone_, moved), fraction);
}

std::optional<SystemTime> TimeZone::toSystem(const LocalDateTime& local) const {
    const date::year_month_day ymd{date::year{local.year}, date::month{local.month},
                                   date::day{local.day}};
    if (!ymd.ok() || local.hour > 23 || local.minute > 59 || local.second > 59) return std::nullopt;
    const auto seconds = date::local_days{ymd} + std::chrono::hours{local.hour} +
                         std::chrono::minutes{local.minute} + std::chrono::seconds{local.second};
    return clampToClock(resolveLocal(*zone_, seconds), {});
}

}  // namespace daridu
