/*
 * Runs ShellBridge::run against the real /bin/sh in a temporary home and checks each kind of
 * answer. These include refusals of blocked fragments, the exit status with both streams kept
 * apart, time limits and their whole-second messages, and the ending of the process group and of
 * whatever still holds the output. Further tests cover programs detached on purpose, stop requests
 * and the per-stream size cap. Tests that need other timings change the fixture's timings and then
 * build their own bridge from them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "ShellTestSupport.hpp"
#include "support/PidsCgroup.hpp"

namespace daridu::testing {
namespace {

// Every blocked command gets this single refusal text, compared whole.
constexpr std::string_view kBlocked =
    "Command blocked for safety. Dangerous operations are not allowed.";

class ShellRun : public ::testing::Test {
  protected:
    // timeout is set only when given, so the bridge's default applies otherwise.
    ActionResult run(std::string command, std::optional<double> timeout = std::nullopt) {
        DynamicMap params{{"command", DynamicValue(std::move(command))}};
        if (timeout) params.set("timeout", *timeout);
        return bridge.run(ActionParams(std::move(params)));
    }

    TempHome home;
    Timings timings = shortTimings();
    // /bin/sh -c takes each command as its script, and the working directory is the temporary
    // home.
    ShellBridge bridge{ToolCommand{"/bin/sh", {"-c"}}, home.path().string(), timings};
};

struct BlockCase {
    const char* command;
    bool blocked;
    const char* stdoutWhenRun;
};

class ShellRunBlocking : public ShellRun, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ShellRunBlocking, RefusesDangerousFragmentsAnywhereAndRunsTheRest) {
    const auto& c = GetParam();
    // A blocked command is refused before it runs. The cases show fragments caught inside words
    // and quotes and matched case-sensitively, while an rm -rf of a relative build directory is
    // left to run.
    const auto result = run(c.command);
    if (c.blocked) {
        EXPECT_EQ(result, errorResult(std::string(kBlocked))) << c.command;
    } else {
        EXPECT_EQ(integer(result, "exitCode"), 0) << c.command;
        EXPECT_EQ(text(result, "stdout"), c.stdoutWhenRun) << c.command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShellFragments, ShellRunBlocking,
    ::testing::Values(
        BlockCase{"sudo ls", true, ""}, BlockCase{"echo visudo", true, ""},  // inside a word
        BlockCase{"echo 'sudo'", true, ""},                                  // inside quotes
        BlockCase{"echo SUDO", false, "SUDO\n"},                             // case-sensitive
        BlockCase{"git log --format=%H", true, ""}, BlockCase{"echo informal", false, "informal\n"},
        BlockCase{"echo information", true, ""},  // "format" inside a word
        BlockCase{"rm -rf /tmp/daridu-nothing-here", true, ""},
        BlockCase{"  \n mkfs.ext4 /dev/null", true, ""}, BlockCase{"chown -R me .", true, ""},
        BlockCase{"su - root", true, ""}, BlockCase{"echo a > /dev/sda", true, ""},
        BlockCase{":(){ :|:& };:", true, ""},
        BlockCase{"mkdir build && rm -rf build && echo removed", false, "removed\n"}));

struct StatusCase {
    const char* command;
    int exitCode;
    const char* out;
    const char* err;
};

class ShellRunStatus : public ShellRun, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ShellRunStatus, ReturnsTheStatusAndBothStreamsApart) {
    const auto& c = GetParam();
    const auto result = run(c.command);
    // A nonzero exit is an ordinary answer with no error or timedOut key. A death by signal
    // reports the signal number as exitCode, 9 for KILL.
    EXPECT_EQ(integer(result, "exitCode"), c.exitCode) << c.command;
    EXPECT_EQ(text(result, "stdout"), c.out) << c.command;
    EXPECT_EQ(text(result, "stderr"), c.err) << c.command;
    EXPECT_FALSE(has(result, "error")) << c.command;
    EXPECT_FALSE(has(result, "timedOut")) << c.command;
}

INSTANTIATE_TEST_SUITE_P(
    ShellCommands, ShellRunStatus,
    ::testing::Values(StatusCase{"echo hi", 0, "hi\n", ""}, StatusCase{"exit 3", 3, "", ""},
                      StatusCase{"echo out; echo err >&2; exit 1", 1, "out\n", "err\n"},
                      // Ended by a signal: its number.
                      StatusCase{"kill -KILL $$", 9, "", ""},
                      // Not valid UTF-8: that stream reads as empty, the other is kept.
                      StatusCase{"printf 'ok\\377'; echo fine >&2", 0, "", "fine\n"},
                      // Standard input is empty, not the agent's.
                      StatusCase{"cat; echo done", 0, "done\n", ""}));

TEST_F(ShellRun, RunsInTheHomeDirectoryWithoutSudoAskpass) {
    ::setenv("SUDO_ASKPASS", "/usr/bin/askpass-helper", 1);
    ::setenv("DARIDU_TEST_KEPT", "kept", 1);
    // ${SUDO_ASKPASS-unset} prints "unset" only when the variable is absent. The output therefore
    // shows that SUDO_ASKPASS is removed from the child's environment while other variables pass
    // through.
    const auto result = run("pwd; echo \"${SUDO_ASKPASS-unset}\"; echo \"$DARIDU_TEST_KEPT\"");
    ::unsetenv("SUDO_ASKPASS");
    ::unsetenv("DARIDU_TEST_KEPT");
    // Both variables are unset before this check so the rest of the binary keeps its usual
    // environment.
    EXPECT_EQ(text(result, "stdout"), home.path().string() + "\nunset\nkept\n");
}

struct LimitCase {
    const char* command;
    double timeout;
    const char* message;
};

class ShellRunLimit : public ShellRun, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ShellRunLimit, EndsTheCommandAndSaysTheWholeSeconds) {
    const auto& c = GetParam();
    // The message floors the limit to whole seconds: 1.5 gives 1, while 0.25 and any negative
    // value give 0. exitCode is SIGTERM, the signal that ended the group.
    const auto result = run(c.command, c.timeout);
    ASSERT_TRUE(has(result, "timedOut")) << c.command;
    EXPECT_EQ(*result.asMap()->find("timedOut"), DynamicValue(true));
    EXPECT_EQ(text(result, "error"), c.message);
    EXPECT_EQ(integer(result, "exitCode"), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    ShellTimeouts, ShellRunLimit,
    ::testing::Values(LimitCase{"sleep 30", 1.5, "Command timed out after 1 seconds"},
                      LimitCase{"sleep 30", 0.25, "Command timed out after 0 seconds"},
                      // Below zero: the limit has passed at launch.
                      LimitCase{"sleep 30", -4.0, "Command timed out after 0 seconds"},
                      // A child writing without pause is stopped all the same.
                      LimitCase{"yes", 0.3, "Command timed out after 0 seconds"}));

TEST_F(ShellRun, KeepsWhatWasWrittenBeforeTheLimitAndEndsTheWholeGroup) {
    // The background sleep prints its pid on stdout. After the limit, stderr keeps what was
    // written before it, and waitGone shows the sleep in the same group was ended too.
    const auto result = run("sleep 300 & echo $!; echo partial >&2; wait", 0.5);
    EXPECT_EQ(text(result, "stderr"), "partial\n");
    const pid_t background = std::stoi(text(result, "stdout"));
    EXPECT_TRUE(waitGone(background));
}

TEST_F(ShellRun, AnAbsentOrMistypedTimeoutIsTheDefault) {
    timings.shellRunTimeout = 300ms;
    ShellBridge quick{ToolCommand{"/bin/sh", {"-c"}}, home.path().string(), timings};
    // With a 300 ms default, both a missing timeout and the string "60" fall back to that default.
    // A string is not read as a number.
    for (const auto& params : {ActionParams{{"command", "sleep 30"}},
                               ActionParams{{"command", "sleep 30"}, {"timeout", "60"}}})
        EXPECT_EQ(text(quick.run(params), "error"), "Command timed out after 0 seconds");
}

TEST_F(ShellRun, AGroupIgnoringTheTerminationSignalIsKilledAfterTheGrace) {
    // trap '' TERM makes the shell ignore SIGTERM, so the bridge sends SIGKILL after its grace
    // period and reports that signal.
    const auto result = run("trap '' TERM; sleep 30", 0.2);
    EXPECT_EQ(text(result, "error"), "Command timed out after 0 seconds");
    EXPECT_EQ(integer(result, "exitCode"), SIGKILL);
}

TEST_F(ShellRun, HugeTimeoutsAreCappedAtTheLongestHonoured) {
    timings.shellRunLongestTimeout = 300ms;
    ShellBridge capped{ToolCommand{"/bin/sh", {"-c"}}, home.path().string(), timings};
    // 1e300 seconds is capped to shellRunLongestTimeout, 300 ms here, so the run ends in under a
    // second.
    const auto result = capped.run({{"command", "sleep 30"}, {"timeout", 1e300}});
    EXPECT_EQ(text(result, "error"), "Command timed out after 0 seconds");
}

TEST_F(ShellRun, WhatTheCommandLeftHoldingItsOutputIsEndedAtTheLimit) {
    // The shell exits at once; the background sleep keeps stdout open past the limit.
    const auto result = run("sleep 30 & echo $!", 2);
    EXPECT_EQ(*result.asMap()->find("timedOut"), DynamicValue(true));
    EXPECT_EQ(text(result, "error"), "Command timed out after 2 seconds");
    // exitCode is the shell's own 0 because the shell exited before the limit. Only the lingering
    // sleep was ended, and the note explains this.
    EXPECT_EQ(integer(result, "exitCode"), 0);  // the shell's own, before the limit
    EXPECT_EQ(text(result, "note"),
              "The command exited, but processes it started kept its output open until the time "
              "limit ended them.");
    EXPECT_TRUE(waitGone(std::stoi(text(result, "stdout"))));
}

// Bounded by a pids cgroup that the command joins first: it can never exhaust the machine.
// The classic bomb, in bash: bash waits and tries again when a fork is refused (where dash
// gives up), so the flood is still at the ceiling when the limit comes; its first shell exits at
// once, leaving the rest holding the output.
TEST_F(ShellRun, AForkBombIsAnsweredAtItsLimitAndLeavesNothing) {
    auto made = test::PidsCgroup::make(128);
    // make returns either the group or a string giving the reason it could not, and the skip
    // prints that reason.
    if (const auto* why = std::get_if<std::string>(&made))
        GTEST_SKIP() << "a fork bomb runs only inside a pids cgroup, and there is none: " << *why;
    const auto& group = *std::get<0>(made);
    // The shell writes its own pid into cgroup.procs before exec'ing bash, and exits 9 if it
    // cannot. Every process the bomb forks therefore starts inside the group.
    const auto result = run(
        "echo $$ > " + group.folder() + "/cgroup.procs || exit 9; exec bash -c 'b(){ b|b& };b'", 1);
    EXPECT_EQ(*result.asMap()->find("timedOut"), DynamicValue(true));
    EXPECT_EQ(text(result, "error"), "Command timed out after 1 seconds");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Polls for up to five seconds until the group holds no process. This shows the whole flood
    // was ended, not just the first shell.
    while (!group.processes().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(group.processes().empty());
}

struct DaemonCase {
    const char* what;
    const char* command;
};

class ShellRunDaemon : public ShellRun, public ::testing::WithParamInterface<DaemonCase> {};

// A command that ends on its own may leave a program running on purpose, detached from its
// output: it keeps running until the agent ends, and the answer says so.
TEST_P(ShellRunDaemon, KeepsRunningUntilTheFamilyEnds) {
    const auto& c = GetParam();
    // The bridge lives on the heap so reset() can destroy it partway through the test.
    auto family = std::make_unique<ShellBridge>(ToolCommand{"/bin/sh", {"-c"}},
                                                home.path().string(), timings);
    const auto result = family->run({{"command", c.command}, {"timeout", 10}});
    EXPECT_EQ(integer(result, "exitCode"), 0) << c.what;
    EXPECT_FALSE(has(result, "timedOut")) << c.what;
    const pid_t daemon = std::stoi(text(result, "stdout"));
    EXPECT_TRUE(processAlive(daemon)) << c.what;
    // The note may be absent. When it is present, it counts the one process left running.
    if (has(result, "note"))
        EXPECT_EQ(text(result, "note"),
                  "1 process the command started keeps running in the background until the "
                  "agent ends.");
    family.reset();  // the agent ends
    // Destroying the bridge ends even a process detached with nohup or placed in a new session
    // with setsid.
    EXPECT_TRUE(waitGone(daemon)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, ShellRunDaemon,
    ::testing::Values(DaemonCase{"nohup in the background",
                                 "nohup sleep 300 </dev/null >/dev/null 2>&1 & echo $!"},
                      DaemonCase{"a new session",
                                 "setsid sleep 300 </dev/null >/dev/null 2>&1 & "
                                 "echo $!"}));

TEST_F(ShellRun, ARequestStopEndsTheCommandAndWhatItStarted) {
    const std::string pidFile = (home.path() / "pid").string();
    std::stop_source answered;
    ActionParams params{{"command", "sleep 300 & echo $! > " + pidFile + "; wait"},
                        {"timeout", 300}};
    params.setStopToken(answered.get_token());
    // The answer goes once the command has started what it starts.
    pid_t background = -1;
    // Waits until the background sleep's pid is in the file before requesting a stop, so the stop
    // reaches a command that has already started its child.
    std::thread dispatcher([&] {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!(std::ifstream(pidFile) >> background) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        answered.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    bridge.run(params);
    dispatcher.join();
    // The run finishes far under the 300 s timeout because the stop ended it, and the background
    // sleep went with it.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);  // not the 300 s of the command
    ASSERT_GT(background, 0);
    EXPECT_TRUE(waitGone(background));
}

struct CapCase {
    const char* command;
    std::string expected;
};

class ShellRunCap : public ShellRun, public ::testing::WithParamInterface<CapCase> {};

std::string repeated(std::string_view unit, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s.append(unit);
    return s;
}

// The marker that run appends after a stream it has cut.
const std::string kRunMarker = "\n... [output truncated at 50KB]";

TEST_P(ShellRunCap, CapsEachStreamAt51200Characters) {
    const auto& c = GetParam();
    const auto result = run(c.command, 60);
    EXPECT_FALSE(has(result, "timedOut"));
    EXPECT_EQ(integer(result, "exitCode"), 0);
    const auto out = text(result, "stdout");
    // The cap counts characters, not bytes. 51,200 a's come back exactly with no marker, and
    // 30,000 two-byte é (60,000 bytes) are all kept yet still get the marker. 60,000 é keep only
    // 51,200 of them.
    EXPECT_EQ(out.size(), c.expected.size());
    // EXPECT_TRUE is used instead of EXPECT_EQ so a failure prints only the first 40 characters,
    // not the whole stream.
    EXPECT_TRUE(out == c.expected) << out.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(
    ShellSizes, ShellRunCap,
    ::testing::Values(
        CapCase{"head -c 51200 /dev/zero | tr '\\0' a", repeated("a", 51'200)},
        CapCase{"head -c 60000 /dev/zero | tr '\\0' a", repeated("a", 51'200) + kRunMarker},
        CapCase{"head -c 500000 /dev/zero | tr '\\0' a", repeated("a", 51'200) + kRunMarker},
        // 60,000 bytes, but only 30,000 characters: all kept, marker still added.
        CapCase{"yes é | head -n 30000 | tr -d '\\n'", repeated("é", 30'000) + kRunMarker},
        CapCase{"yes é | head -n 60000 | tr -d '\\n'", repeated("é", 51'200) + kRunMarker},
        // Bytes that are not UTF-8 far beyond the kept part still make the stream empty.
        CapCase{"head -c 5000000 /dev/zero | tr '\\0' a; printf '\\377'", ""}));

TEST_F(ShellRun, RefusesWhatItCannotRun) {
    // A missing or non-string command is refused with the same text. A shell that cannot start
    // reports the system's error text after the prefix.
    EXPECT_EQ(bridge.run({}), errorResult("command required"));
    EXPECT_EQ(bridge.run({{"command", 5}}), errorResult("command required"));
    ShellBridge missing{ToolCommand{"/nonexistent/shell", {"-c"}}, home.path().string(), timings};
    EXPECT_EQ(missing.run({{"command", "true"}}),
              errorResult("Failed to start process: No such file or directory"));
}

}  // namespace
}  // namespace daridu::testing
