#pragma once
// A fixed moment and zone for the personal-data families, and JSON text of results so that
// key order is part of every comparison.

#include <gtest/gtest.h>

#include "actions/personal/PersonalTime.hpp"
#include "base/Json.hpp"

namespace daridu::test {

// 2025-03-28T09:15:00Z, a Friday two days before Berlin's clocks go forward.
inline SystemTime fixedNow() {
    return *parseInternetDateTime("2025-03-28T09:15:00Z");
}

inline PersonalTime fixedTime(const char* zone = "Europe/Berlin") {
    const TimeZone fixedZone = *TimeZone::named(zone);
    return PersonalTime{[] { return fixedNow(); }, [fixedZone] { return fixedZone; }};
}

inline std::string json(const DynamicValue& value) {
    return encodeJson(value).value_or("<not JSON>");
}

inline SystemTime at(const char* text) {
    auto parsed = parseInternetDateTime(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(SystemTime{});
}

}  // namespace daridu::test
