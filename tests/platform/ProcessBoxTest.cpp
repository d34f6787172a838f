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

// The pid a script wrote to `file` (bounded wait: it may still be on its way); -1 if none came.
pid_t writtenPid(const std::string& file) {
    pid_t pid = -1;
    within(20s, [&] { return static_cast<bool>(std::ifstream(file) >> pid) && pid > 0; });
    return pid;
}

// Runs `script` with $0 set to a file where it writes the pid worth watching. Without a limit,
// the run is ended by a stop request (as the dispatcher does once an answer has gone) as soon
// as that pid is known, so that a loaded machine cannot end it before the script is ready.
CapturedRun runWatched(BoxKind kind, const std::string& script, const std::string& pidFile,
                       std::optional<std::chrono::milliseconds> limit = {},
                       bool keepDetached = false) {
    SpawnOptions options;
    options.path = "/bin/sh";
    options.args = {"-c", script, pidFile};
    options.box = kind;
    std::stop_source stop;
    CaptureOptions capture;
    capture.timeout = limit;
    capture.terminateGrace = 200ms;
    capture.keepDetached = keepDetached;
    capture.stop = stop.get_token();
    std::jthread stopper;
    if (!limit) {
        capture.timeout = 60s;
        stopper = std::jthread([&](std::stop_token cancelled) {
            within(20s, [&] { return cancelled.stop_requested() || writtenPid(pidFile) > 0; });
            stop.request_stop();
        });
    }
    auto ran = runCaptured(options, capture);
    EXPECT_TRUE(ran.ok());
    return ran.ok() ? std::move(*ran) : CapturedRun{};
}

class ProcessBoxes : public ::testing::TestWithParam<BoxKind> {
  protected:
    CapturedRun run(const std::string& script, std::optional<std::chrono::milliseconds> limit = {},
                    bool keepDetached = false) {
        return runWatched(GetParam(), script, pidFile, limit, keepDetached);
    }
    pid_t watched() { return writtenPid(pidFile); }
    bool boxIsControlGroup() const { return GetParam() == BoxKind::Best && controlGroupsHere(); }

    TempDir dir;
    std::string pidFile = dir / "pid";
};

struct EscapeCase {
    const char* what;
    const char* script;
};

class EndingARun : public ::testing::TestWithParam<std::tuple<BoxKind, EscapeCase>> {
  protected:
    TempDir dir;
    std::string pidFile = dir / "pid";
};

TEST_P(EndingARun, EndsAlsoWhatLeftTheProcessGroup) {
    const auto& [kind, c] = GetParam();
    const auto ran = runWatched(kind, c.script, pidFile);
    EXPECT_TRUE(ran.stopped) << c.what;
    const pid_t escaped = writtenPid(pidFile);
    ASSERT_GT(escaped, 0) << c.what;
    EXPECT_TRUE(waitGone(escaped, 2s)) << c.what;
}

// Each script writes the pid of what escaped once the escape is complete.
INSTANTIATE_TEST_SUITE_P(
    Escapes, EndingARun,
    ::testing::Combine(
        ::testing::Values(BoxKind::Best, BoxKind::ProcessTree),
        ::testing::Values(
            EscapeCase{"a background job keeping the output, its shell gone",
                       "sleep 300 & echo $! > \"$0\""},
            EscapeCase{"a new session in the foreground",
                       "setsid sh -c 'echo $$ > \"$0\"; exec sleep 300' \"$0\"; exit 0"},
            EscapeCase{"a new session, orphaned, keeping the output",
                       "(setsid sh -c 'echo $$ > \"$0.x\"; exec sleep 300' \"$0\" &);"
                       " while [ ! -s \"$0.x\" ]; do sleep 0.01; done; mv \"$0.x\" \"$0\""},
            EscapeCase{"a background job that ignores SIGTERM",
                       "trap '' TERM; sleep 300 & echo $! > \"$0\"; wait"})));

TEST_P(ProcessBoxes, AnOrphanedNewSessionWithoutTheOutputIsFoundByAControlGroupOrAtTheEnd) {
    // Left the group, orphaned (its parent, the subshell, is gone before the pid is written),
    // and let go of the output: what a deliberate daemon does.
    const auto ran = run(
        "(setsid sh -c 'echo $$ > \"$0.x\"; exec sleep 300' \"$0\" </dev/null >/dev/null 2>&1 &);"
        " while [ ! -s \"$0.x\" ]; do sleep 0.01; done; mv \"$0.x\" \"$0\"; exec sleep 300");
    EXPECT_TRUE(ran.stopped);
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
    const auto ran = run("exec >/dev/null 2>&1; exec sleep 300", 300ms);
    EXPECT_TRUE(ran.timedOut);
    EXPECT_FALSE(ran.exitedBeforeLimit);
    EXPECT_EQ(ran.status.signal, SIGTERM);                     // ended at the limit, not waited for
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);  // not the 300 s of the command
}

// Bounded by a pids cgroup that the command joins first: it can never exhaust the machine.
// The classic bomb, in bash: bash waits and tries again when a fork is refused (where dash
// gives up), so the flood is still at the ceiling when the limit comes; its first shell exits at
// once, leaving the rest holding the output.
TEST_P(ProcessBoxes, AForkBombEndsAtItsLimitAndLeavesNothing) {
    auto made = PidsCgroup::make(128);
    if (const auto* why = std::get_if<std::string>(&made))
        GTEST_SKIP() << "a fork bomb runs only inside a pids cgroup, and there is none: " << *why;
    const auto& group = *std::get<0>(made);
    SpawnOptions options;
    options.path = "/bin/sh";
    options.args = {"-c", "echo $$ > \"$0/cgroup.procs\" || exit 9; exec bash -c 'b(){ b|b& };b'",
                    group.folder()};
    options.box = GetParam();
    CaptureOptions capture;
    capture.timeout = 1s;
    capture.terminateGrace = 200ms;
    const auto began = std::chrono::steady_clock::now();
    auto ran = runCaptured(options, capture);
    ASSERT_TRUE(ran.ok());
    EXPECT_TRUE(ran->timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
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
