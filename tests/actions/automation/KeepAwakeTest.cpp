#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <thread>

#include "actions/automation/SystemFixture.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"
#include "support/Processes.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

ToolTable keepAwakeTool(ToolCommand command) {
    ToolTable tools;
    tools.keepAwake = std::move(command);
    return tools;
}

// A keep-awake stand-in that records its pid, so the test can see whether it still runs.
struct KeepAwakeFixture : ::testing::Test {
    TempDir dir;
    std::string pidFile = dir / "pid";
    ToolTable tools =
        keepAwakeTool({"/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 1000", pidFile}});

    // The pid the stand-in wrote, once it has; none if no process started within the wait.
    std::optional<pid_t> startedPid() {
        for (int i = 0; i < 2000; ++i) {
            if (auto text = readWholeFile(pidFile); text && !text->empty())
                return static_cast<pid_t>(std::stol(*text));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
};

const DynamicValue kAwake = DynamicMap{
    {"status", "awake"}, {"message", "Computer will stay awake while Daridu is running"}};
const DynamicValue kAlready = DynamicMap{{"status", "already_awake"}};
const DynamicValue kNormal =
    DynamicMap{{"status", "normal"}, {"message", "Computer can sleep normally"}};

TEST_F(KeepAwakeFixture, StartsOnceStopsAndStartsAgain) {
    SystemOn system(tools);
    EXPECT_EQ(system->keepAwake({{"enable", true}}), kAwake);
    const auto first = startedPid();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(processAlive(*first));
    EXPECT_EQ(system->keepAwake({{"enable", true}}), kAlready);
    EXPECT_EQ(system->keepAwake({}), kAlready);                  // missing: like true
    EXPECT_EQ(system->keepAwake({{"enable", "no"}}), kAlready);  // not a boolean: like true
    EXPECT_EQ(system->keepAwake({{"enable", false}}), kNormal);
    EXPECT_FALSE(processAlive(*first));
    EXPECT_EQ(system->keepAwake({{"enable", 0}}), kNormal);  // 0 reads as false; none held
    ::unlink(pidFile.c_str());
    EXPECT_EQ(system->keepAwake({{"enable", true}}), kAwake);
    const auto second = startedPid();  // a restart that never happened fails here
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(processAlive(*second));
}

TEST_F(KeepAwakeFixture, TheProcessEndsWithTheAgent) {
    std::optional<pid_t> pid;
    {
        SystemOn system(tools);
        system->keepAwake({});
        pid = startedPid();
        ASSERT_TRUE(pid.has_value());
        ASSERT_TRUE(processAlive(*pid));
    }
    EXPECT_FALSE(processAlive(*pid));
}

TEST_F(KeepAwakeFixture, ARequestWithdrawnBeforeItsTurnStartsNothing) {
    SystemOn system(tools);
    std::stop_source answered;
    answered.request_stop();
    ActionParams params{{"enable", true}};
    params.setStopToken(answered.get_token());
    EXPECT_EQ(system->keepAwake(params), errorResult("Keep-awake request withdrawn"));
    EXPECT_EQ(system->keepAwake({{"enable", true}}), kAwake);  // the next one starts it
}

TEST_F(KeepAwakeFixture, OverlappingCallsStartOneProcess) {
    SystemOn system(tools);
    std::vector<std::thread> threads;
    std::vector<DynamicValue> results(8);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = system->keepAwake({{"enable", true}}); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(results.begin(), results.end(), kAwake), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), kAlready), 7);
}

TEST(KeepAwake, AToolThatCannotStartReportsWhy) {
    SystemOn system(keepAwakeTool({"/nonexistent/systemd-inhibit", {}}));
    EXPECT_EQ(system->keepAwake({}),
              errorResult("Failed to start caffeinate: No such file or directory"));
    // Nothing is held, so disabling answers normally and enabling tries again.
    EXPECT_EQ(system->keepAwake({{"enable", false}}), kNormal);
}

}  // namespace
}  // namespace daridu::test
