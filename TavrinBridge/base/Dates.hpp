#pragma once
// Dates on the wire: ISO 8601 in UTC with "Z" and whole seconds out; ISO 8601 with a zone
// designator in. Time zones and calendar days come from the system's time-zone database.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace daridu {

using SystemTime = std::chrono::system_clock::time_point;

// "2026-12-15T09:30:00Z": UTC, whole seconds (a fraction is cut, not rounded).
std::string formatIsoUtc(SystemTime time);

// A date and time with a zone designator: "Z", "+hh:mm", "-hh:mm" or "+hhmm", seconds and a
// fraction optional ("2026-12-15T10:30Z", "2026-12-15T10:30:00.250+01:00"). Nothing for any
// other text, a time without a designator included.
std::optional<SystemTime> parseIsoDateTime(std::string_view text);

// The internet date-time form only: date, time with whole seconds, and "Z" or "+hh:mm"/"-hh:mm"
// ("2026-12-15T10:30:00+01:00"). Nothing for a fraction, a missing designator or a bare date.
std::optional<SystemTime> parseInternetDateTime(std::string_view text);

// A wall-clock date and time, as a calendar shows it, without a zone.
struct LocalDateTime {
    int year = 1970;
    unsigned month = 1;  // 1 to 12
    unsigned day = 1;    // 1 to the month's length
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
};

// A zone of the system's time-zone database (tzdata); the default one is UTC. Cheap to copy:
// the database outlives every zone.
class TimeZone {
  public:
    TimeZone();

    // The zone of that name ("Europe/Berlin", "UTC"), or nothing when the database has none.
    static std::optional<TimeZone> named(std::string_view name);
    // The person's zone: $TZ when it names a zone of the database, else the system's
    // (/etc/localtime), else UTC.
    static TimeZone user();

    std::string_view name() const;

    // `time` moved by `days` calendar days in this zone: the same wall-clock time of day, so a
    // day across a daylight-saving change is 23 or 25 hours. A wall-clock time that the change
    // skips moves forward by the gap; a repeated one is its first occurrence. A result beyond
    // the clock's range (about 1677 to 2262) is the range's first or last second.
    SystemTime addDays(SystemTime time, std::int32_t days) const;

    // The moment a wall clock in this zone shows `local` (skipped and repeated times as in
    // addDays, and bounded to the clock's range); nothing when `local` is not a valid date and
    // time.
    std::optional<SystemTime> toSystem(const LocalDateTime& local) const;

  private:
    explicit TimeZone(const date::time_zone* zone) : zone_(zone) {}
    const date::time_zone* zone_;
};

}  // namespace daridu
