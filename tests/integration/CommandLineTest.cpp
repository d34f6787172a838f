// Reading daridu-agent's arguments and its developer timings.

#include <gtest/gtest.h>

#include "app/CommandLine.hpp"
#include "app/DevTimings.hpp"

namespace daridu::cli {
namespace {

using namespace std::chrono_literals;

// For invalid cases only `valid` is checked; kind, key, value and yes are placeholders there.
struct ParseCase {
    std::vector<std::string_view> args;
    bool valid;
    Command::Kind kind;
    std::string key, value;
    bool yes;
};

// Prints the case as a command line, so a failing parameter shows the arguments instead of raw
// bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "daridu-agent";
    for (const auto arg : c.args) *os << ' ' << arg;
}

class CommandLineParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParsing, ReadsCommandOperandsAndOptions) {
    const auto& c = GetParam();
    const auto parsed = parseCommandLine(c.args);
    // An assertion rather than an expectation, so that a parse failing unexpectedly never reaches
    // the dereference below.
    ASSERT_EQ(parsed.ok(), c.valid);
    if (!c.valid) return;
    const auto& command = *parsed;
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.key, c.key);
    EXPECT_EQ(command.value, c.value);
    EXPECT_EQ(command.yes, c.yes);
}

using K = Command::Kind;
// The cases show that no arguments means Run, that --yes and -y are accepted before or after the
// operands, and that --help turns even "status" into Help. They also show that a missing value, an
// extra operand, an unknown command or an unknown option each fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParsing,
    ::testing::Values(ParseCase{{}, true, K::Run, "", "", false},
                      ParseCase{{"pair"}, true, K::Pair, "", "", false},
                      ParseCase{{"status"}, true, K::Status, "", "", false},
                      ParseCase{{"get"}, true, K::Get, "", "", false},
                      ParseCase{{"get", "shareMail"}, true, K::Get, "shareMail", "", false},
                      ParseCase{{"--yes", "set", "unrestrictedMode", "on"},
                                true,
                                K::Set,
                                "unrestrictedMode",
                                "on",
                                true},
                      ParseCase{{"set", "serverUrl", "ws://h/bridge", "-y"},
                                true,
                                K::Set,
                                "serverUrl",
                                "ws://h/bridge",
                                true},
                      ParseCase{{"status", "--help"}, true, K::Help, "", "", false},
                      ParseCase{{"set", "shareMail"}, false, K::Run, "", "", false},
                      ParseCase{{"status", "extra"}, false, K::Run, "", "", false},
                      ParseCase{{"frobnicate"}, false, K::Run, "", "", false},
                      ParseCase{{"--verbose"}, false, K::Run, "", "", false}));

TEST(DevTimings, ShortensNamedWaitsAndReportsTheRest) {
    std::vector<std::string> problems;
    // Of the six comma-separated items only ping and reconnect change the timings. The unknown
    // name, the non-numeric value, the empty item and the zero activity leave their defaults, and
    // exactly three problems are reported among them.
    const Timings t = applyDevTimings(
        Timings{}, "ping=250ms,reconnect=1s,bogus=1s,request=abc,,activity=0ms", problems);
    EXPECT_EQ(t.pingInterval, 250ms);
    EXPECT_EQ(t.reconnectDelay, 1s);
    EXPECT_EQ(t.requestTimeout, Timings{}.requestTimeout);
    EXPECT_EQ(t.activityReset, Timings{}.activityReset);
    EXPECT_EQ(problems.size(), 3u);
}

}  // namespace
}  // namespace daridu::cli
