// Everything a child starts ends with it: at its time limit, when its box goes, and when the
// agent ends; what it leaves running on purpose is kept only when the caller asks. Each case runs
// with both kinds of box: the control group (where this machine offers one) and the process
// tree every system has.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/ChildProcess.hpp"
#include "support/PidsCgroup.hpp"
#include "support/Processes.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

template <class F>
bool within(std::chrono::milliseconds limit, F&& condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool controlGroupsHere() {
    return ProcessBox::make().isControlGroup();
}

class ProcessBoxes : public ::testing::TestWithParam<BoxKind> {
  protected:
    // Runs `script` with $0 set to a file where the script writes the pid worth watching.
    CapturedRun run(const std::string& script, std::optional<std::chrono::milliseconds> limit,
                    bool keepDetached = false) {
        SpawnOptions options;
        options.path = "/bin/sh";
        options.args = {"-c", script, pidFile};
        options.box = GetParam();
        CaptureOptions capture;
        capture.timeout = limit;
        capture.terminateGrace = 200ms;
        capture.keepDetached = keepDetached;
        auto ran = runCaptured(options, capture);
        EXPECT_TRUE(ran.ok());
        return ran.ok() ? std::move(*ran) : CapturedRun{};
    }
    // The pid the script wrote (bounded wait: it may still be on its way).
    pid_t watched() {
        for (int i = 0; i < 2000; ++i) {
            std::ifstream file(pidFile);
            pid_t pid = 0;
            if (file >> pid && pid > 0) return pid;
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }
    bool boxIsControlGroup() const { return GetParam() == BoxKind::Best && controlGroupsHere(); }

    TempDir dir;
    std::string pidFile = dir / "pid";
};

struct EscapeCase {
    const char* what;
    const char* script;
    bool exitsBeforeLimit;  // the shell itself is gone when the limit comes
};

class LimitEndsEverything : public ::testing::TestWithParam<std::tuple<BoxKind, EscapeCase>> {
  protected:
    TempDir dir;
    std::string pidFile = dir / "pid";
};

TEST_P(LimitEndsEverything, AlsoWhatLeftTheProcessGroup) {
    const auto& [kind, c] = GetParam();
    SpawnOptions options;
    options.path = "/bin/sh";
    options.args = {"-c", c.script, pidFile};
    options.box = kind;
    CaptureOptions capture;
    capture.timeout = 500ms;
    capture.terminateGrace = 200ms;
    auto ran = runCaptured(options, capture);
    ASSERT_TRUE(ran.ok()) << c.what;
    EXPECT_TRUE(ran->timedOut) << c.what;
    EXPECT_EQ(ran->exitedBeforeLimit, c.exitsBeforeLimit) << c.what;
    std::ifstream file(pidFile);
    pid_t escaped = 0;
    ASSERT_TRUE(file >> escaped) << c.what;
    EXPECT_TRUE(waitGone(escaped, 2s)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, LimitEndsEverything,
    ::testing::Combine(
        ::testing::Values(BoxKind::Best, BoxKind::ProcessTree),
        ::testing::Values(
            EscapeCase{"a background job keeping the output",
                       "sh -c 'echo $$ > \"$0\"; exec sleep 300' \"$0\" &", true},
            EscapeCase{"a new session in the foreground",
                       "setsid sh -c 'echo $$ > \"$0\"; exec sleep 300' \"$0\"; exit 0", false},
            EscapeCase{"a new session, orphaned, keeping the output",
                       "(setsid sh -c 'echo $$ > \"$0\"; exec sleep 300' \"$0\" &)", true},
            EscapeCase{"a background job that ignores SIGTERM",
                       "trap '' TERM; sh -c 'echo $$ > \"$0\"; exec sleep 300' \"$0\" & wait",
                       false})));

TEST_P(ProcessBoxes, AnOrphanedNewSessionWithoutTheOutputIsFoundByAControlGroupOrAtTheEnd) {
    // Left the group, orphaned, and let go of the output: what a deliberate daemon does.
    const auto ran =
        run("(setsid sh -c 'echo $$ > \"$0\"; exec sleep 300' \"$0\" </dev/null >/dev/null 2>&1 &);"
            " exec sleep 300",
            300ms);
    EXPECT_TRUE(ran.timedOut);
    const pid_t daemon = watched();
    ASSERT_GT(daemon, 0);
    if (boxIsControlGroup()) {
        EXPECT_TRUE(waitGone(daemon, 2s));
    } else {
        // The process tree cannot tell it from another; it ends when the agent does.
        EXPECT_TRUE(processAlive(daemon));
        EXPECT_GE(OrphanReaping::start().endAdopted(), 1u);
        EXPECT_TRUE(waitGone(daemon, 2s));
    }
}

TEST_P(ProcessBoxes, WhatWasLeftRunningOnPurposeIsKeptOnlyWhenAsked) {
    // The shell writes the pid itself, so that it is known before anything is ended.
    const std::string nohup = "nohup sleep 300 </dev/null >/dev/null 2>&1 & echo $! > \"$0\"";
    {
        auto kept = run(nohup, 5s, true);
        EXPECT_FALSE(kept.timedOut);
        EXPECT_EQ(kept.status.code, 0);
        ASSERT_TRUE(kept.leftRunning.has_value());
        const pid_t daemon = watched();
        ASSERT_GT(daemon, 0);
        EXPECT_EQ(kept.leftRunning->members(), std::vector<pid_t>{daemon});
        EXPECT_TRUE(processAlive(daemon));
        kept.leftRunning.reset();  // the agent ends
        EXPECT_TRUE(waitGone(daemon, 2s));
    }
    std::filesystem::remove(pidFile);
    {
        const auto ended = run(nohup, 5s, false);
        const pid_t daemon = watched();
        ASSERT_GT(daemon, 0);
        EXPECT_FALSE(ended.leftRunning.has_value());
        EXPECT_EQ(ended.endedOthers, 1u);
        EXPECT_TRUE(waitGone(daemon, 2s));
    }
}

TEST_P(ProcessBoxes, AChildThatClosedItsOutputIsStillHeldToItsLimit) {
    const auto began = std::chrono::steady_clock::now();
    const auto ran = run("exec >/dev/null 2>&1; echo $$ > \"$0\"; exec sleep 300", 300ms);
    EXPECT_TRUE(ran.timedOut);
    EXPECT_FALSE(ran.exitedBeforeLimit);
    EXPECT_EQ(ran.status.signal, SIGTERM);
    const pid_t child = watched();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(waitGone(child, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);  // not the 300 s of the command
}

// Bounded by a pids cgroup that the command joins first: it can never exhaust the machine.
// The bomb goes on forking while the ceiling refuses it (the classic one dies out once its forks
// fail), and its shell exits at once, leaving it holding the output.
TEST_P(ProcessBoxes, AForkBombEndsAtItsLimitAndLeavesNothing) {
    auto made = PidsCgroup::make(128);
    if (const auto* why = std::get_if<std::string>(&made))
        GTEST_SKIP() << "a fork bomb runs only inside a pids cgroup, and there is none: " << *why;
    const auto& group = *std::get<0>(made);
    SpawnOptions options;
    options.path = "/bin/sh";
    options.args = {"-c",
                    "echo $$ > \"$0/cgroup.procs\" || exit 9; b(){ b|b& }; (while :; do b; done) &",
                    group.folder()};
    options.box = GetParam();
    CaptureOptions capture;
    capture.timeout = 1s;
    capture.terminateGrace = 200ms;
    const auto began = std::chrono::steady_clock::now();
    auto ran = runCaptured(options, capture);
    ASSERT_TRUE(ran.ok());
    EXPECT_TRUE(ran->timedOut);
    EXPECT_TRUE(ran->exitedBeforeLimit);  // the shell itself left at once
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    EXPECT_GT(group.refusals(), 0);  // it did hit the ceiling: a real flood
    EXPECT_TRUE(within(5s, [&] { return group.processes().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ProcessBoxes,
                         ::testing::Values(BoxKind::Best, BoxKind::ProcessTree));

// --- reaping ---

// A process that ended and is not reaped yet still has a /proc entry.
bool reaped(pid_t pid) {
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(OrphanReaping, AdoptedOrphansAreReapedOnceTheyEnd) {
    TempDir dir;
    const std::string pidFile = dir / "pid";
    const auto reaping = OrphanReaping::start();
    SpawnOptions options;
    options.path = "/bin/sh";
    // The inner shell is orphaned at once (its parent exits) and ends a little later.
    options.args = {"-c", "(sh -c 'echo $$ > \"$0\"; sleep 0.2' \"$0\" </dev/null >/dev/null &)",
                    pidFile};
    ASSERT_TRUE(runCaptured(options).ok());
    pid_t orphan = 0;
    ASSERT_TRUE(within(10s, [&] { return static_cast<bool>(std::ifstream(pidFile) >> orphan); }));
    EXPECT_TRUE(within(20s, [&] { return reaped(orphan); }));
}

TEST(OrphanReaping, NeverTakesTheStatusOfAChildSomeoneElseWaitsFor) {
    const auto reaping = OrphanReaping::start();
    // A child started by other code, in this process's own group, and a ChildProcess.
    const pid_t other = ::fork();
    if (other == 0) ::_exit(7);
    SpawnOptions options;
    options.path = "/bin/sh";
    options.args = {"-c", "exit 5"};
    auto child = ChildProcess::spawn(options);
    ASSERT_TRUE(child.ok());
    // Both have ended; boxes come and go, and each time the reaper looks.
    ASSERT_TRUE(within(10s, [&] { return !processAlive(other) && !processAlive(child->pid()); }));
    for (int i = 0; i < 5; ++i) {
        { ProcessBox::make(); }
        std::this_thread::sleep_for(20ms);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(other, &raw, 0), other);
    EXPECT_EQ(WEXITSTATUS(raw), 7);
    EXPECT_EQ(child->wait().code, 5);
}

}  // namespace
}  // namespace daridu::test
