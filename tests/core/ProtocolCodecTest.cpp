// The wire protocol's pure functions: what a frame decodes to, and the text of each message the
// agent sends. tests/core/ProtocolTest.cpp shows what the manager does with them.

#include <gtest/gtest.h>

#include <limits>

#include "base/Json.hpp"
#include "core/Protocol.hpp"

namespace daridu::protocol {
namespace {

// Each text must decode to Ignored. The list covers non-JSON text, JSON that is not an object, an
// object with no "type" or a non-string one, a type that differs only in case or by a trailing
// space, an unknown type, truncated JSON, and a "pair" frame, which the agent sends itself.
TEST(ProtocolDecode, IgnoresWhatIsNotAMessageOfMeaningHere) {
    for (const char* text :
         {"", "plain text", "[1,2]", "null", "5", "{}", "{\"type\":5}", "{\"kind\":\"paired\"}",
          "{\"type\":\"Paired\"}", "{\"type\":\"request \"}", "{\"type\":\"unknown\"}",
          "{\"type\":\"paired\"", "{\"type\":\"pair\",\"code\":\"X\"}"})
        EXPECT_TRUE(std::holds_alternative<Ignored>(decode(text))) << text;
}

TEST(ProtocolDecode, ReadsTheMembersOfEachKind) {
    // The unknown member "x" is skipped and does not make the frame Ignored.
    const auto paired = decode(R"({"type":"paired","userId":"user-7","token":"secret","x":1})");
    ASSERT_TRUE(std::holds_alternative<Paired>(paired));
    EXPECT_EQ(std::get<Paired>(paired).userId, "user-7");
    EXPECT_EQ(std::get<Paired>(paired).token, "secret");

    // A member of the wrong type reads as std::nullopt while the frame still counts as Paired, so
    // each member is checked on its own rather than the frame as a whole.
    const auto bare = decode(R"({"type":"paired","userId":42,"token":null})");
    ASSERT_TRUE(std::holds_alternative<Paired>(bare));
    EXPECT_EQ(std::get<Paired>(bare).userId, std::nullopt);
    EXPECT_EQ(std::get<Paired>(bare).token, std::nullopt);

    // Authenticated has no members to check, and for Error only the kind is checked here, not its
    // text.
    EXPECT_TRUE(std::holds_alternative<Authenticated>(decode(R"({"type":"authenticated"})")));
    EXPECT_TRUE(
        std::holds_alternative<Error>(decode(R"({"type":"error","message":"token revoked"})")));
}

// One row holds the raw frame and the id, action and params the decoded Request must hold; an
// empty string and an empty map stand for the defaults.
struct RequestCase {
    const char* frame;
    const char* id;
    const char* action;
    DynamicMap params;
};

class ProtocolRequest : public ::testing::TestWithParam<RequestCase> {};

// Every row must decode to a Request. A missing or wrongly typed id or action falls back to "",
// and a missing or wrongly typed params falls back to an empty map.
TEST_P(ProtocolRequest, TakesIdActionAndParamsWithTheirDefaults) {
    const auto& c = GetParam();
    auto message = decode(c.frame);
    ASSERT_TRUE(std::holds_alternative<Request>(message)) << c.frame;
    const auto& request = std::get<Request>(message);
    EXPECT_EQ(request.id, c.id) << c.frame;
    EXPECT_EQ(request.action, c.action) << c.frame;
    EXPECT_EQ(request.params.values(), c.params) << c.frame;
}

// The rows cover the full form with typed params, a numeric id read as "", array params read as an
// empty map, a frame with only "type", members in any order with a nested null kept inside an
// array, and repeated members.
INSTANTIATE_TEST_SUITE_P(
    Protocol, ProtocolRequest,
    ::testing::Values(
        RequestCase{
            R"({"type":"request","id":"r1","action":"files.read","params":{"path":"~/x","n":1}})",
            "r1", "files.read", DynamicMap{{"path", "~/x"}, {"n", 1}}},
        RequestCase{R"({"type":"request","id":7,"action":"system.info"})", "", "system.info", {}},
        RequestCase{R"({"type":"request","id":"r2","action":"files.read","params":[1]})",
                    "r2",
                    "files.read",
                    {}},
        RequestCase{R"({"type":"request","params":"x"})", "", "", {}},
        RequestCase{R"({"params":{"a":{"b":[null]}},"action":5,"type":"request"})", "", "",
                    DynamicMap{{"a", DynamicMap{{"b", DynamicArray{nullptr}}}}}},
        // A member given twice: the last one counts, also for "type".
        RequestCase{R"({"type":"error","id":"a","type":"request","id":"b","params":{"k":1,"k":2}})",
                    "b", "", DynamicMap{{"k", 2}}}));

// The frames are written with no whitespace and with the members in the order shown.
// introduction(false, …) writes "pair" and introduction(true, …) writes "auth", and both write
// token and code even when one of them is empty.
TEST(ProtocolEncode, WritesEachOutgoingMessageCompactly) {
    EXPECT_EQ(encode(introduction(false, "", "ABC234")),
              R"({"type":"pair","token":"","code":"ABC234"})");
    EXPECT_EQ(encode(introduction(true, "secret", "")),
              R"({"type":"auth","token":"secret","code":""})");
    EXPECT_EQ(encode(disconnect()), R"({"type":"disconnect"})");
    // The newline in the content comes out escaped. Inside the raw string, the expected text holds
    // a backslash followed by n.
    EXPECT_EQ(encode(response("r1", DynamicMap{{"content", "a\nb"}, {"lines", 2}})),
              R"({"type":"response","id":"r1","data":{"content":"a\nb","lines":2}})");
    // errorResult(text) becomes a data map with a single "error" member, and an empty id is still
    // written.
    EXPECT_EQ(encode(response("", errorResult("Unknown action: "))),
              R"({"type":"response","id":"","data":{"error":"Unknown action: "}})");
}

TEST(ProtocolEncode, AResponseTakesOverItsResultWithoutCopyingIt) {
    // The buffer address is saved so the test can show that the same heap block ends up inside the
    // message. Each step hands the string on with std::move, so response has to move it too.
    std::string content(1 << 20, 'x');  // a megabyte, as a screenshot would be
    const char* const bytes = content.data();
    DynamicMap data;
    data.set("content", DynamicValue(std::move(content)));
    ActionResult result(std::move(data));
    const DynamicMap message = response("r1", std::move(result));
    // Equal addresses prove the megabyte was never copied, because a copy would sit in a new
    // allocation at a different address.
    EXPECT_EQ(message.find("data")->asMap()->find("content")->asString()->data(), bytes);
}

// NaN has no JSON form, so encode returns std::nullopt instead of text. ProtocolTest checks that
// the manager then drops that response.
TEST(ProtocolEncode, AResultThatIsNotFiniteCannotBeEncoded) {
    EXPECT_EQ(encode(response("r", DynamicMap{{"x", std::numeric_limits<double>::quiet_NaN()}})),
              std::nullopt);
}

}  // namespace
}  // namespace daridu::protocol
