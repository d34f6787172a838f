#include "base/Dates.hpp"

#include <gtest/gtest.h>

#include <date/date.h>

namespace daridu {
namespace {

using namespace std::chrono;

TEST(Dates, FormatsUtcWithWholeSeconds) {
    EXPECT_EQ(formatIsoUtc(SystemTime{}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(formatIsoUtc(SystemTime{seconds(1'765'791'000) + milliseconds(999)}),
              "2025-12-15T09:30:00Z");
    EXPECT_EQ(formatIsoUtc(SystemTime{} - seconds(1)), "1969-12-31T23:59:59Z");
}

TEST(Dates, FormatsDaysAndTimesAsTheDateLibraryDoes) {
    using namespace std::chrono;
    // Every seventh day from 1700 to 2260 (leap days, the century years), at a time of day that
    // walks the clock: the whole range a system time holds, give or take a few years.
    for (long day = -98'600; day < 105'500; day += 7) {
        const auto time = SystemTime{} + hours(24) * day + seconds(day * 7919 % 86'400);
        ASSERT_EQ(formatIsoUtc(time), date::format("%FT%TZ", floor<seconds>(time)));
    }
}

TEST(Dates, ParsesTimesWithADesignatorOnly) {
    const SystemTime base{seconds(1'765'791'000)};  // 2025-12-15T09:30:00Z
    const struct {
        const char* text;
        std::optional<SystemTime> expected;
    } cases[] = {
        {"2025-12-15T09:30:00Z", base},
        {"2025-12-15T09:30Z", base},
        {"2025-12-15T10:30:00+01:00", base},
        {"2025-12-15T04:30-05:00", base},
        {"2025-12-15T10:30:00+0100", base},
        {"2025-12-15T09:30:00.250Z", base + milliseconds(250)},
        {"2025-12-15T09:30:00", std::nullopt},
        {"2025-12-15", std::nullopt},
        {"2025-12-15T09:30:00Zjunk", std::nullopt},
        {"2025-13-15T09:30:00Z", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIsoDateTime(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace daridu
