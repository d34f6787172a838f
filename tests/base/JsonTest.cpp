/*
 * Checks the JSON reader and writer against fixed expectations: which accessors a parsed number
 * answers, insertion order and repeated keys, the nesting limit, rejected text, non-finite doubles
 * and string escaping. The writer's escaping is also compared with a plain byte-by-byte escaper
 * defined here, with special bytes placed at every offset within the first twenty bytes, so that
 * writing in eight-byte steps is checked wherever a step ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Json.hpp"
#include "base/Utf8.hpp"

namespace daridu {
namespace {

// A failed parse is recorded, then a default DynamicValue is returned so the remaining
// expectations still run.
DynamicValue parsed(std::string_view text) {
    auto v = parseJson(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(DynamicValue());
}

// A nullopt field means the matching accessor must give no value at all, not a default.
struct NumberCase {
    const char* json;
    std::optional<std::int64_t> integer;
    std::optional<double> real;
    std::optional<bool> boolean;
};

class NumberReading : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberReading, FollowsTheParameterRules) {
    const auto& c = GetParam();
    const DynamicValue v = parsed(c.json);
    EXPECT_EQ(v.asInteger(), c.integer) << c.json;
    EXPECT_EQ(v.asDouble(), c.real) << c.json;
    EXPECT_EQ(v.asBool(), c.boolean) << c.json;
}

// For example, "2" answers as integer 2 and double 2.0 but not as a bool, while "0" and "1" also
// answer false and true; "5.5" has no integer reading, and "-0.0" reads as integer 0 yet keeps its
// sign as a double.
INSTANTIATE_TEST_SUITE_P(
    Json, NumberReading,
    ::testing::Values(
        NumberCase{"5", 5, 5.0, std::nullopt}, NumberCase{"5.0", 5, 5.0, std::nullopt},
        NumberCase{"5.5", std::nullopt, 5.5, std::nullopt}, NumberCase{"5e0", 5, 5.0, std::nullopt},
        NumberCase{"0", 0, 0.0, false}, NumberCase{"1", 1, 1.0, true},
        NumberCase{"1.0", 1, 1.0, true}, NumberCase{"-0.0", 0, -0.0, false},
        NumberCase{"2", 2, 2.0, std::nullopt}, NumberCase{"true", 1, 1.0, true},
        NumberCase{"false", 0, 0.0, false},
        NumberCase{"\"5\"", std::nullopt, std::nullopt, std::nullopt},
        NumberCase{"\"true\"", std::nullopt, std::nullopt, std::nullopt},
        NumberCase{"null", std::nullopt, std::nullopt, std::nullopt},
        NumberCase{"9223372036854775807", INT64_MAX, 9223372036854775807.0, std::nullopt},
        NumberCase{"-9223372036854775808", INT64_MIN, -9223372036854775808.0, std::nullopt},
        // Beyond the signed range: a double, too large to read as an integer.
        NumberCase{"9223372036854775808", std::nullopt, 9223372036854775808.0, std::nullopt},
        NumberCase{"1e300", std::nullopt, 1e300, std::nullopt}));

// 9223372036854775808 is one past INT64_MAX, so it must become a double, and so must anything
// larger.
TEST(Json, NumbersOutsideTheSignedRangeAreDoubles) {
    EXPECT_TRUE(parsed("9223372036854775807").isInteger());
    EXPECT_TRUE(parsed("9223372036854775808").isDouble());
    EXPECT_TRUE(parsed("18446744073709551616").isDouble());
    EXPECT_TRUE(parsed("5.0").isDouble());
}

TEST(Json, StringsNeverReadAsNumbersNorNumbersAsStrings) {
    EXPECT_EQ(parsed("\"5\"").asInteger(), std::nullopt);
    EXPECT_EQ(parsed("5").asString(), nullptr);
}

// The encoded text must equal the input byte for byte, which also checks that order survives
// parsing.
TEST(Json, MapsKeepInsertionOrderBothWays) {
    const std::string text = R"({"zeta":1,"alpha":[true,null,"x"],"mid":{"b":2.5,"a":-3}})";
    const auto v = parsed(text);
    std::vector<std::string> keys;
    for (const auto& [k, _] : *v.asMap()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(encodeJson(v), text);
}

// A key given twice keeps the place of its first appearance and the value of its last, in small
// objects and in objects big enough to be indexed.
TEST(Json, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
    // Sizes 3, 40 and 5000 cover both small objects and objects big enough to be indexed.
    for (const int size : {3, 40, 5000}) {
        std::string text = "{";
        for (int i = 0; i < size; ++i)
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        // The loop leaves a comma after each member, so the closing pair of repeats completes the
        // object; for size 3 the object is k0, k1, k2, k0, k1.
        text += "\"k0\":\"last\",\"k1\":\"last\"}";
        const auto v = parsed(text);
        ASSERT_TRUE(v.isMap()) << size;
        const auto& m = *v.asMap();
        // Repeats replace earlier values instead of adding entries, so the size is the number of
        // distinct keys.
        ASSERT_EQ(m.size(), static_cast<std::size_t>(size)) << size;
        std::vector<std::string> firstKeys;
        for (const auto& [k, _] : m) {
            firstKeys.push_back(k);
            if (firstKeys.size() == 3) break;
        }
        EXPECT_EQ(firstKeys, (std::vector<std::string>{"k0", "k1", "k2"})) << size;
        EXPECT_EQ(*m.find("k0"), DynamicValue("last")) << size;
        EXPECT_EQ(*m.find("k1"), DynamicValue("last")) << size;
        // The last key is never repeated, so it keeps its own number.
        EXPECT_EQ(*m.find("k" + std::to_string(size - 1)), DynamicValue(size - 1)) << size;
    }
}

// Arrays and objects of every size, nested in every way, come back as they were written.
TEST(Json, NestedValuesComeBackAsWritten) {
    for (
        const char* text :
        {R"([])", R"({})", R"([[],{},[[]],{"a":{}}])",
         R"({"a":[1,2,3],"b":[],"c":{"d":[{"e":null},{}]},"f":"x"})",
         R"([{"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k17":[true,false]},[1.5,"s",{"z":-1}]])"})
        EXPECT_EQ(encodeJson(parsed(text)), text);
}

// 256 nested arrays parse, but 257 must be refused.
TEST(Json, NestingStopsAt256Levels) {
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_TRUE(parseJson(nested(256)).has_value());
    EXPECT_FALSE(parseJson(nested(257)).has_value());
}

TEST(Json, InvalidTextIsRejected) {
    // The last case is a valid object followed by extra text, which must also be refused.
    for (const char* bad : {"", "{", "not json", "{\"a\":}", "[1,]", "{\"a\":1} x"})
        EXPECT_FALSE(parseJson(bad).has_value()) << bad;
}

TEST(Json, EncodingANonFiniteDoubleFails) {
    for (double d :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        // The bad double sits inside an array inside a map, so the failure must reach the
        // top-level encode.
        DynamicMap m{{"ok", 1}, {"deep", DynamicArray{DynamicValue(d)}}};
        EXPECT_FALSE(encodeJson(DynamicValue(m)).has_value());
    }
}

TEST(Json, EncodesCompactlyWithStandardEscapes) {
    DynamicMap m{{"s", "a\"b\\c\nd\x01"}, {"d", 2.5}, {"w", 3.0}, {"n", nullptr}, {"b", false}};
    EXPECT_EQ(encodeJson(DynamicValue(m)),
              R"({"s":"a\"b\\c\nd\u0001","d":2.5,"w":3,"n":null,"b":false})");
}

TEST(Json, InvalidUtf8InStringsIsReplaced) {
    // The lone \xff becomes the replacement character EF BF BD, while the valid é after it is
    // kept.
    EXPECT_EQ(encodeJson(DynamicValue(std::string("ok\xff\xc3\xa9"))),
              "\"ok\xEF\xBF\xBD\xC3\xA9\"");
}

// The writer copies runs of bytes that need no escaping in one piece, eight ASCII bytes checked at
// a time. Each special byte or sequence at every place around those eight-byte steps, alone and
// twice, must come out exactly as a byte-by-byte writer gives it.
std::string escapedByteByByte(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // A length of 0 marks an invalid byte: one replacement character is written and only
            // that byte is skipped, so the following bytes are examined on their own.
            const std::size_t n = utf8SequenceLength(s, i);
            out.append(n ? s.substr(i, n) : std::string_view("\xEF\xBF\xBD"));
            i += n ? n : 1;
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\b')
            out += "\\b";
        else if (c == '\f')
            out += "\\f";
        else if (c < 0x20)
            out += std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
        else
            out.push_back(static_cast<char>(c));
        ++i;
    }
    return out + "\"";
}

TEST(Json, EscapesAndReplacementsLandRightWhereverARunEnds) {
    const std::vector<std::string> specials = {
        "\"",
        "\\",
        "\n",
        "\t",
        "\r",
        "\b",
        "\f",
        std::string(1, '\0'),
        "\x01",
        "\x1f",
        "\x7f",
        "\xC3\xA9",          // é, two bytes
        "\xE2\x82\xAC",      // €, three bytes
        "\xF0\x9F\x98\x80",  // an emoji, four bytes
        "\xFF",              // never valid
        "\x80",              // a continuation byte alone
        "\xC3",              // a sequence cut short
        "\xE2\x82",          // a three-byte sequence cut short
        "\xED\xA0\x80",      // a surrogate
        "\xC0\xAF",          // an overlong form
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
    };
    // Every special at every place in strings of 0 to 20 'a's, with and without a second copy; for
    // example, length 8 at 8 puts it right after the first eight bytes.
    for (const auto& special : specials)
        for (std::size_t length = 0; length <= 20; ++length)
            for (std::size_t at = 0; at <= length; ++at)
                for (const std::string_view twice : {"", "x"}) {
                    std::string text(length, 'a');
                    text.insert(at, special);
                    // The gap of at % 9 'b's, from 0 to 8 bytes, moves the second copy across each
                    // place within an eight-byte step.
                    if (!twice.empty()) text.append(std::string(at % 9, 'b') + special);
                    ASSERT_EQ(encodeJson(DynamicValue(text)), escapedByteByByte(text))
                        << "special " << testing::PrintToString(special) << " at " << at << " of "
                        << length;
                }
}

// Pins the reference itself, so that both sides of the comparison above cannot drift apart
// unnoticed.
TEST(Json, TheByteByByteReferenceIsTheStandardForm) {
    EXPECT_EQ(escapedByteByByte("a\"b\\\n\x01\xff\xC3\xA9"),
              "\"a\\\"b\\\\\\n\\u0001\xEF\xBF\xBD\xC3\xA9\"");
}

TEST(Utf8, ValidityIsTheSameWhereverTheAsciiStepsEnd) {
    for (const std::string_view special :
         {"\xC3\xA9", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xED\xA0\x80", "\xE2\x82"})
        for (std::size_t length = 0; length <= 20; ++length)
            for (std::size_t at = 0; at <= length; ++at) {
                std::string text(length, 'a');
                text.insert(at, special);
                // Only the complete sequences, é and the four-byte emoji, are valid: the one-byte
                // specials, the surrogate and the cut-short three-byte sequence are not.
                const bool valid =
                    special.size() >= 2 && special != "\xED\xA0\x80" && special != "\xE2\x82";
                EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
            }
}

}  // namespace
}  // namespace daridu
