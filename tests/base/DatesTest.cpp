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
        // The clock's range ends: beyond them a time does not parse instead of wrapping round.
        {"2262-04-11T23:47:16Z", SystemTime{seconds(9'223'372'036)}},
        {"2262-04-11T23:47:17Z", std::nullopt},
        {"1677-09-21T00:12:44Z", SystemTime{seconds(-9'223'372'036)}},
        {"1677-09-21T00:12:43Z", std::nullopt},
        {"3000-01-01T00:00:00Z", std::nullopt},
        {"1500-06-01T00:00:00Z", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIsoDateTime(c.text), c.expected) << c.text;
}

TEST(Dates, InternetDateTimesNeedWholeSecondsAndADesignator) {
    const SystemTime base{seconds(1'765'791'000)};  // 2025-12-15T09:30:00Z
    const struct {
        const char* text;
        std::optional<SystemTime> expected;
    } cases[] = {
        {"2025-12-15T09:30:00Z", base},
        {"2025-12-15T11:30:00+02:00", base},
        {"2025-12-15T04:30:00-05:00", base},
        {"2024-02-29T00:00:00Z", SystemTime{seconds(1'709'164'800)}},
        {"2025-12-15T09:30:00.250Z", std::nullopt},
        {"2025-12-15T09:30:00.000Z", std::nullopt},
        {"2025-12-15T09:30Z", std::nullopt},
        {"2025-12-15T09:30:00", std::nullopt},
        {"2025-12-15T10:30:00+0100", std::nullopt},
        {"2025-12-15T10:30:00+01", std::nullopt},
        {"2025-12-15", std::nullopt},
        {"2025-12-15 09:30:00Z", std::nullopt},
        {"2025-12-15t09:30:00z", std::nullopt},
        {"2025-02-30T09:30:00Z", std::nullopt},
        {"2025-12-15T24:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInternetDateTime(c.text), c.expected) << c.text;
}

TEST(TimeZones, AddDaysKeepsTheWallClockTimeAcrossDaylightSavingChanges) {
    const auto berlin = TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    const auto at = [](const char* text) { return *parseInternetDateTime(text); };
    const struct {
        const char* from;
        std::int32_t days;
        const char* expected;
    } cases[] = {
        // 2025-03-30 02:00 the clocks go forward: three calendar days are 71 hours.
        {"2025-03-28T09:15:00Z", 3, "2025-03-31T08:15:00Z"},
        {"2025-03-31T08:15:00Z", -3, "2025-03-28T09:15:00Z"},
        // 2025-10-26 03:00 they go back: one calendar day is 25 hours.
        {"2025-10-25T10:00:00Z", 1, "2025-10-26T11:00:00Z"},
        {"2025-06-01T12:00:00Z", 0, "2025-06-01T12:00:00Z"},
        // 02:30 does not exist on 2025-03-30: it moves on by the hour skipped (03:30 CEST).
        {"2025-03-29T01:30:00Z", 1, "2025-03-30T01:30:00Z"},
        // 02:30 happens twice on 2025-10-26: the first time (CEST) is taken.
        {"2025-10-25T00:30:00Z", 1, "2025-10-26T00:30:00Z"},
        {"2025-06-01T12:00:00Z", 365, "2026-06-01T12:00:00Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatIsoUtc(berlin->addDays(at(c.from), c.days)), c.expected)
            << c.from << " + " << c.days;
    // Beyond the clock's range: its first or last whole second.
    EXPECT_EQ(formatIsoUtc(berlin->addDays(at("2025-03-28T09:15:00Z"), 1'000'000)),
              "2262-04-11T23:47:16Z");
    EXPECT_EQ(formatIsoUtc(berlin->addDays(at("2025-03-28T09:15:00Z"), -1'000'000)),
              "1677-09-21T00:12:44Z");
    // In UTC a day is always 24 hours.
    EXPECT_EQ(formatIsoUtc(TimeZone().addDays(at("2025-03-28T09:15:00Z"), 3)),
              "2025-03-31T09:15:00Z");
}

TEST(TimeZones, WallClockTimesBecomeInstants) {
    const auto newYork = TimeZone::named("America/New_York");
    ASSERT_TRUE(newYork);
    const struct {
        LocalDateTime local;
        std::optional<std::string> expected;
    } cases[] = {
        {{2025, 1, 15, 9, 0, 0}, "2025-01-15T14:00:00Z"},
        {{2025, 7, 15, 9, 0, 0}, "2025-07-15T13:00:00Z"},
        {{2025, 3, 9, 2, 30, 0}, "2025-03-09T07:30:00Z"},   // skipped: 03:30 EDT
        {{2025, 11, 2, 1, 30, 0}, "2025-11-02T05:30:00Z"},  // repeated: the EDT one
        {{2024, 2, 29, 0, 0, 0}, "2024-02-29T05:00:00Z"},
        {{2025, 2, 29, 0, 0, 0}, std::nullopt},
        {{2025, 13, 1, 0, 0, 0}, std::nullopt},
        {{2025, 1, 1, 24, 0, 0}, std::nullopt},
        {{2025, 1, 1, 0, 60, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto instant = newYork->toSystem(c.local);
        EXPECT_EQ(instant ? std::optional(formatIsoUtc(*instant)) : std::nullopt, c.expected)
            << c.local.year << "-" << c.local.month << "-" << c.local.day << " " << c.local.hour;
    }
}

TEST(TimeZones, NamesComeFromTheSystemDatabase) {
    EXPECT_EQ(TimeZone().name(), "UTC");
    EXPECT_EQ(TimeZone::named("Asia/Tokyo")->name(), "Asia/Tokyo");
    EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::named(""));
}

// The person's zone follows $TZ, in a fresh process so that no other test sees the change.
TEST(TimeZones, TheUsersZoneFollowsTz) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* tz : {"Pacific/Auckland", ":Pacific/Auckland"}) {
        EXPECT_EXIT(
            {
                ::setenv("TZ", tz, 1);
                std::exit(TimeZone::user().name() == "Pacific/Auckland" ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << tz;
    }
    EXPECT_EXIT(
        {
            ::setenv("TZ", "Nowhere/Special", 1);
            const auto zone = TimeZone::user();  // the system's instead, whatever it is
            std::exit(TimeZone::named(zone.name()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace daridu
