/*
 * Runs ScriptRunner against a simulated script engine. Each test programs the engine to answer,
 * hold or refuse, runs a script through the runner, and checks both the returned value and the
 * exact log lines. LogCapture swaps in a log sink for its lifetime, and RunnerFixture builds a
 * fresh engine and runner with short limits for every test. Parameterised suites cover how a
 * result descriptor becomes a DynamicValue, and how text runs turn a result or an error dictionary
 * into text or an error. Further tests cover timeouts, the worker cap, the stop token, string
 * escaping and the default limits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "actions/automation/ScriptRunner.hpp"
#include "base/Log.hpp"
#include "platform/sim/SimScriptEngine.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;
using D = AppleEventDescriptor;

// Collects log lines while it lives.
class LogCapture {
  public:
    // The sink captures this, and setLogSink returns the sink it replaces, which is kept in old_.
    // The mutex lets lines arrive from other threads while a test reads them.
    LogCapture()
        : old_(setLogSink([this](std::string_view line) {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(line);
          })) {}
    // Restores the previous sink before the object dies, so the logger never calls into a
    // destroyed capture.
    ~LogCapture() { setLogSink(old_); }
    // Returns a copy taken under the lock, so callers can index or compare it while new lines may
    // still arrive.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    // The sink that was active before this capture, put back by the destructor.
    LogSink old_;
};

// General runs wait 2s and text runs 100ms. The 100ms limit is why a held text run below logs
// "timed out after 0s".
Timings shortTimings() {
    Timings t;
    t.appleScriptTimeout = 2s;
    t.appleScriptTextTimeout = 100ms;
    return t;
}

struct RunnerFixture : ::testing::Test {
    std::shared_ptr<sim::SimScriptEngine> engine = std::make_shared<sim::SimScriptEngine>();
    // The runner shares the engine pointer, so what a test programs on engine is what the runner
    // executes.
    std::unique_ptr<ScriptRunner> runner = std::make_unique<ScriptRunner>(engine, shortTimings());

    // Defaults to a script returning 1 with the 2s limit; timeout tests pass their own shorter
    // limit.
    std::optional<DynamicValue> run(const std::string& source = "return 1",
                                    Timings::Duration timeout = 2s) {
        return runner->runAppleScriptAsync(source, timeout);
    }
};

// The message is a DynamicValue so cases can pass a non-text message, as error_message_not_text
// does with a number.
DynamicMap errorInfo(DynamicValue message) {
    return DynamicMap{{"NSAppleScriptErrorMessage", std::move(message)},
                      {"NSAppleScriptErrorNumber", -1728}};
}

// A descriptor of nullopt means the engine returns no result at all; an expected of nullopt means
// the runner must give nothing.
struct Conversion {
    const char* name;
    std::optional<D> descriptor;
    std::optional<DynamicValue> expected;
};

// Record keywords; the expected maps show each one comes back keyed by its four characters as
// text.
const FourCharCode kName = fourCharCode("pnam");
const FourCharCode kId = fourCharCode("ID  ");

class Conversions : public RunnerFixture, public ::testing::WithParamInterface<Conversion> {};

// Checks the same conversion two ways, through a full run and through parseAppleScriptResult
// directly, and that the engine received exactly the one source.
TEST_P(Conversions, TheWholeResultBecomesAValue) {
    const auto& c = GetParam();
    engine->answer(ScriptExecution{std::nullopt, c.descriptor});
    EXPECT_EQ(run("tell application \"Mail\" to get name"), c.expected);
    EXPECT_EQ(engine->sources(), std::vector<std::string>{"tell application \"Mail\" to get name"});
    EXPECT_EQ(parseAppleScriptResult(c.descriptor), c.expected);
}

// Worked cases: integer64(7) gives 7 but 1<<40 gives 0, and real 1.5 gives the text "1.5". A
// four-item list with a missing value gives three items, and a record repeating a key keeps the
// second. User records flatten to one alternating label/value array. The non-ASCII keyword byte
// comes back UTF-8 encoded, as two bytes.
INSTANTIATE_TEST_SUITE_P(
    ScriptRunner, Conversions,
    ::testing::Values(
        Conversion{"none", std::nullopt, std::nullopt},
        Conversion{"true", D::boolean(true), DynamicValue(true)},
        Conversion{"false", D::boolean(false), DynamicValue(false)},
        Conversion{"integer", D::integer(-42), DynamicValue(-42)},
        Conversion{"integer64_in_range", D::integer64(7), DynamicValue(7)},
        // Read through the 32-bit accessor, which cannot hold it.
        Conversion{"integer64_beyond_32_bits", D::integer64(1LL << 40), DynamicValue(0)},
        Conversion{"real_as_text", D::real(1.5), DynamicValue("1.5")},
        Conversion{"text", D::text("h\xc3\xa9llo"), DynamicValue("h\xc3\xa9llo")},
        Conversion{"date_as_its_text", D::other(descriptor_type::kDate, "Monday 1 January"),
                   DynamicValue("Monday 1 January")},
        Conversion{"missing_value", D::missingValue(), std::nullopt},
        Conversion{"other_without_text", D::other(fourCharCode("enum"), std::nullopt),
                   std::nullopt},
        Conversion{"empty_list", D::list({}), DynamicValue(DynamicArray{})},
        // An item that converts to nothing is left out: the array is shorter than the list.
        Conversion{"list_drops_missing",
                   D::list({D::text("a"), D::missingValue(), D::integer(1), D::list({})}),
                   DynamicValue(DynamicArray{"a", 1, DynamicArray{}})},
        Conversion{"record", D::record({{kName, D::text("Inbox")}, {kId, D::integer(5)}}),
                   DynamicValue(DynamicMap{{"pnam", "Inbox"}, {"ID  ", 5}})},
        Conversion{"record_later_item_wins",
                   D::record({{kName, D::text("first")}, {kName, D::text("second")}}),
                   DynamicValue(DynamicMap{{"pnam", "second"}})},
        Conversion{"record_drops_missing",
                   D::record({{kName, D::missingValue()}, {kId, D::integer(5)}}),
                   DynamicValue(DynamicMap{{"ID  ", 5}})},
        Conversion{
            "user_record", D::userRecord({{"subject", D::text("Hi")}, {"read", D::boolean(false)}}),
            DynamicValue(DynamicMap{{"usrf", DynamicArray{"subject", "Hi", "read", false}}})},
        // A missing value inside breaks the label/value alternation from there on.
        Conversion{"user_record_with_missing_value",
                   D::userRecord({{"sender", D::missingValue()}, {"size", D::integer(3)}}),
                   DynamicValue(DynamicMap{{"usrf", DynamicArray{"sender", "size", 3}}})},
        Conversion{"list_of_user_records",
                   D::list({D::userRecord({{"id", D::integer64(1LL << 33)}})}),
                   DynamicValue(DynamicArray{DynamicMap{{"usrf", DynamicArray{"id", 0}}}})},
        Conversion{"keyword_bytes_beyond_ascii",
                   D::record({{0xA9616E79u, D::integer(1)}}),  // "\xa9any"
                   DynamicValue(DynamicMap{{"\xc2\xa9"
                                            "any",
                                            1}})}),
    [](const auto& info) { return std::string(info.param.name); });

// The error dictionary wins over the "ignored" result descriptor, and the whole dictionary is
// logged as one line, with its keys in insertion order.
TEST_F(RunnerFixture, AFailedScriptGivesNothingAndLogsTheErrorDictionary) {
    LogCapture log;
    engine->answer(ScriptExecution{errorInfo("Mail got an error"), D::text("ignored")});
    EXPECT_EQ(run(), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "AppleScript error: {\"NSAppleScriptErrorMessage\":\"Mail got an error\","
              "\"NSAppleScriptErrorNumber\":-1728}");
}

// A script the engine refuses to create is never recorded as a source, and nothing is logged.
TEST_F(RunnerFixture, ARefusedScriptGivesNothingQuietly) {
    LogCapture log;
    engine->refuseCreate = true;
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(engine->sources().empty());
}

// hold keeps the script from finishing, so the 30ms limit passes and is logged as 0 whole seconds.
TEST_F(RunnerFixture, AnOverrunningScriptGivesNothingAndItsLateResultIsDropped) {
    LogCapture log;
    engine->hold();
    engine->answer(D::text("late"));
    EXPECT_EQ(run("delay 100", 30ms), std::nullopt);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"AppleScript timed out after 0s"});
    // After release, the loop waits until finishedCount reaches 1, so the held script has fully
    // ended before the next run. That run must still get "next" and add no log line.
    engine->release();
    // The script still ran to its end on its worker; its result went nowhere.
    while (engine->finishedCount() < 1) std::this_thread::sleep_for(1ms);
    engine->answer(D::text("next"));
    EXPECT_EQ(run(), DynamicValue("next"));
    EXPECT_EQ(log.lines().size(), 1u);
}

// 1050ms is logged as 1s; together with 30ms giving 0s, this pins the line to whole seconds.
TEST_F(RunnerFixture, TheTimeoutLineGivesWholeSeconds) {
    LogCapture log;
    engine->hold();
    EXPECT_EQ(run("delay 100", 1050ms), std::nullopt);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"AppleScript timed out after 1s"});
    engine->release();
}

// Scripts that end right around their limit: each call answers once, either with the result or
// with nothing and one timeout line.
TEST_F(RunnerFixture, AScriptEndingAsTheLimitPassesHasOneOutcome) {
    // Every script sleeps 1ms while the limits step from 500µs to 500+20*59 = 1680µs, so calls
    // land on both sides of the run time.
    LogCapture log;
    engine->respondWith([](const std::string&) {
        std::this_thread::sleep_for(1ms);
        return ScriptExecution{std::nullopt, D::integer(1)};
    });
    int values = 0, nothings = 0;
    for (int i = 0; i < 60; ++i) {
        const auto result = run("return 1", std::chrono::microseconds(500 + 20 * i));
        if (result) {
            EXPECT_EQ(*result, DynamicValue(1));
            ++values;
        } else {
            ++nothings;
        }
    }
    // Each call yields exactly one outcome, and one log line per nothing shows that no answered
    // call also logged a timeout.
    EXPECT_EQ(values + nothings, 60);
    EXPECT_EQ(static_cast<int>(log.lines().size()), nothings);
}

// Scripts that never end hold at most the pool's workers; the requests beyond them time out
// in line and their scripts never start.
TEST(ScriptRunnerWorkers, StuckScriptsHoldAtMostTheWorkerCap) {
    // The runner is capped at 2 workers, and five concurrent calls each wait 50ms on held scripts.
    // All five time out and log, but only two scripts can have started.
    auto engine = std::make_shared<sim::SimScriptEngine>();
    LogCapture log;
    engine->hold();
    {
        // The third argument is an empty stop token; the fourth is the worker cap.
        ScriptRunner runner(engine, shortTimings(), {}, 2);
        std::vector<std::future<std::optional<DynamicValue>>> calls;
        for (int i = 0; i < 5; ++i)
            calls.push_back(std::async(std::launch::async, [&runner, i] {
                return runner.runAppleScriptAsync("script " + std::to_string(i), 50ms);
            }));
        for (auto& call : calls) EXPECT_EQ(call.get(), std::nullopt);
        // While held, no script has finished, even though every call has already returned.
        EXPECT_EQ(engine->finishedCount(), 0);
        engine->release();
    }  // the runner waits for its workers
    // The runner's destructor waited for its workers, so both started scripts finished and the
    // three queued requests never ran.
    EXPECT_EQ(engine->finishedCount(), 2);
    EXPECT_EQ(log.lines().size(), 5u);
}

// The call allows 60s, and the loop waits until the engine has recorded the source, so the stop
// arrives while the script is running.
TEST(ScriptRunnerStop, TheAgentsStopEndsWaitsAndStoppableScripts) {
    auto engine = std::make_shared<sim::SimScriptEngine>();
    std::stop_source agent;
    LogCapture log;
    engine->hold();
    ScriptRunner runner(engine, shortTimings(), agent.get_token());
    auto call = std::async(std::launch::async,
                           [&] { return runner.runAppleScriptAsync("delay 1000", 60s); });
    while (engine->sources().empty()) std::this_thread::sleep_for(1ms);
    // The call must end within 10s, long before its 60s limit, with nothing and no timeout line.
    agent.request_stop();
    EXPECT_EQ(call.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(call.get(), std::nullopt);
    EXPECT_TRUE(log.lines().empty());  // not a timeout
}

// expected holds either the text or an Error; only the description of an Error is compared.
struct TextCase {
    const char* name;
    ScriptExecution execution;
    Result<std::string> expected;
};

class TextRuns : public RunnerFixture, public ::testing::WithParamInterface<TextCase> {};

// The ok flags must match before the value or the description is compared; no case may log
// anything.
TEST_P(TextRuns, GiveTheResultTextOrAReadyMessage) {
    const auto& c = GetParam();
    LogCapture log;
    engine->answer(c.execution);
    const auto result = runner->runAppleScriptText("get the clipboard", "Clipboard read failed");
    ASSERT_EQ(result.ok(), c.expected.ok());
    if (result.ok())
        EXPECT_EQ(*result, *c.expected);
    else
        EXPECT_EQ(result.error().description, c.expected.error().description);
    EXPECT_TRUE(log.lines().empty());
}

// A missing value or no result gives empty text rather than an error. An error message that is
// text becomes the error; a non-text or absent message falls back to the caller's message.
INSTANTIATE_TEST_SUITE_P(
    ScriptRunner, TextRuns,
    ::testing::Values(
        TextCase{"text", {std::nullopt, D::text("copied")}, std::string("copied")},
        TextCase{"number_as_its_text", {std::nullopt, D::integer(3)}, std::string("3")},
        TextCase{"no_result", {std::nullopt, std::nullopt}, std::string()},
        TextCase{"result_without_text", {std::nullopt, D::missingValue()}, std::string()},
        TextCase{
            "error_message", {errorInfo("Not authorized"), std::nullopt}, Error{"Not authorized"}},
        TextCase{"error_message_not_text",
                 {errorInfo(-1743), std::nullopt},
                 Error{"Clipboard read failed"}},
        TextCase{"error_without_message",
                 {DynamicMap{{"NSAppleScriptErrorNumber", 1}}, {}},
                 Error{"Clipboard read failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused creation reports its own fixed message, not the caller's fallback.
TEST_F(RunnerFixture, TextRunsOfARefusedScriptSaySo) {
    engine->refuseCreate = true;
    const auto result = runner->runAppleScriptText("x", "Clipboard read failed");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().description, "Failed to create AppleScript");
}

// No timeout is passed, so the text limit of 100ms applies. It is logged as 0s, and the error is
// the caller's fallback.
TEST_F(RunnerFixture, TextRunsWaitNoLongerThanTheRequestCould) {
    LogCapture log;
    engine->hold();
    const auto result = runner->runAppleScriptText("delay 100", "Clipboard write failed");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().description, "Clipboard write failed");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"AppleScript timed out after 0s"});
    engine->release();
}

// Only backslash and double quote get a backslash before them; newline, tab and the empty string
// pass through unchanged. For example, backslash-quote becomes four characters.
TEST(ScriptRunnerText, EscapesForADoubleQuotedString) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\dir", "C:\\\\dir"},
        {"\\\"", "\\\\\\\""},  // backslash then quote
        {"line\nbreak\ttab", "line\nbreak\ttab"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(escapeAppleScriptString(text), escaped);
}

// A default-constructed Timings allows 20s for general runs and 30s for text runs.
TEST(ScriptRunnerText, DefaultLimitsAreTheDocumentedOnes) {
    const Timings t;
    EXPECT_EQ(t.appleScriptTimeout, 20s);
    EXPECT_EQ(t.appleScriptTextTimeout, 30s);
}

}  // namespace
}  // namespace daridu::test
