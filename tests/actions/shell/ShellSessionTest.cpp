/*
 * Exercises the named interactive sessions of ShellBridge. sessionStart launches a program under a
 * name, sessionSend writes a line to its input, sessionRead returns output buffered since the last
 * read, sessionList reports each session with its uptime, and sessionEnd ends its whole process
 * group. Output is consumed once: whatever a start, send or read returns is gone from the buffer,
 * so tests gather text through collect and pass it the text earlier answers carried. The fixture
 * gives the bridge an injected clock for uptimes, and destroying the bridge ends every session it
 * holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "ShellTestSupport.hpp"

namespace daridu::testing {
namespace {

class ShellSessions : public ::testing::Test {
  protected:
    // Leaves command and args out when they are empty so the bridge's default program applies,
    // which is the shell.
    ActionResult start(std::string name, std::string command = "",
                       std::vector<std::string> args = {}) {
        DynamicMap params{{"name", DynamicValue(std::move(name))}};
        if (!command.empty()) params.set("command", std::move(command));
        if (!args.empty()) {
            DynamicArray list(args.begin(), args.end());
            params.set("args", std::move(list));
        }
        return bridge->sessionStart(ActionParams(std::move(params)));
    }
    // A session running `script` through /bin/sh.
    ActionResult startScript(std::string name, std::string script) {
        return start(std::move(name), "/bin/sh", {"-c", std::move(script)});
    }
    // The send's answer can already carry output, so callers hand its stdout to collect to keep it
    // from being lost.
    ActionResult send(const std::string& name, std::string input, std::int64_t waitMs = 0) {
        return bridge->sessionSend({{"name", DynamicValue(name)},
                                    {"input", DynamicValue(std::move(input))},
                                    {"wait_ms", DynamicValue(waitMs)}});
    }
    ActionResult read(const std::string& name, std::int64_t waitMs = 0) {
        return bridge->sessionRead(
            {{"name", DynamicValue(name)}, {"wait_ms", DynamicValue(waitMs)}});
    }
    // Reads until `expected` has arrived in full (bounded), starting from `already`.
    std::string collect(const std::string& name, const std::string& expected,
                        std::string already = "") {
        // Each pass waits briefly for output and then reads. The loop stops on length alone and
        // gives up after 20 s, so expected must be the only text the session is going to produce.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        auto session = bridge->session(name);
        while (already.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
            if (session) session->waitForOutput(1, 200ms);
            already += text(read(name), "stdout");
        }
        return already;
    }
    // Returns true once the session reports it is not running, or when no session has the name.
    // Returns false after ten seconds.
    bool waitStopped(const std::string& name) {
        auto session = bridge->session(name);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (session && session->isRunning()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    TempHome home;
    Timings timings = shortTimings();
    // The time the bridge reads through the lambda below. Tests advance it by hand to set uptimes.
    ShellBridge::Clock::time_point clock = ShellBridge::Clock::now();
    std::unique_ptr<ShellBridge> bridge = std::make_unique<ShellBridge>(
        ToolCommand{"/bin/sh", {"-c"}}, home.path().string(), timings, [this] { return clock; });
};

TEST_F(ShellSessions, StartReturnsWhatTheProgramPrintedFirst) {
    // A longer start wait lets both first lines arrive before the start answer. The new bridge is
    // built without the fixture clock.
    timings.sessionStartWait = 1s;
    bridge = std::make_unique<ShellBridge>(ToolCommand{"/bin/sh", {"-c"}}, home.path().string(),
                                           timings);
    const auto result = startScript("greet", "echo ready; echo warm >&2; exec cat");
    // The start answer keeps stdout and stderr apart, after status and name.
    EXPECT_EQ(result, (DynamicValue(DynamicMap{{"status", "started"},
                                               {"name", "greet"},
                                               {"stdout", "ready\n"},
                                               {"stderr", "warm\n"}})));
}

TEST_F(ShellSessions, TheDefaultProgramIsTheShellInTheHomeDirectory) {
    start("sh");
    const auto result = send("sh", "pwd");
    EXPECT_EQ(collect("sh", home.path().string() + "\n", text(result, "stdout")),
              home.path().string() + "\n");
    // A send to a live session answers running: true along with any output already present.
    EXPECT_EQ(*result.asMap()->find("running"), DynamicValue(true));
}

TEST_F(ShellSessions, StartingTwiceUnderOneNameEndsTheFirstProgramsGroup) {
    const auto started = startScript("build", "sleep 300 & echo $!; exec cat");
    const pid_t first = bridge->session("build")->pid();
    // collect stops after two characters, but echo writes the pid and its newline in one go, so
    // std::stoi sees the whole pid.
    const pid_t background = std::stoi(collect("build", "1\n", text(started, "stdout")));
    start("build");
    EXPECT_NE(bridge->session("build")->pid(), first);
    EXPECT_TRUE(waitGone(first));
    EXPECT_TRUE(waitGone(background));
    // A second start under the same name ends the first program and its background sleep, and
    // count stays at 1.
    EXPECT_EQ(integer(bridge->sessionList({}), "count"), 1);
}

TEST_F(ShellSessions, AProgramThatCannotStartLeavesTheNameFree) {
    const auto result = start("ghost", "/nonexistent/program");
    // A failed start registers nothing, so the name stays free.
    EXPECT_EQ(result, errorResult("Failed to start session: No such file or directory"));
    EXPECT_EQ(bridge->session("ghost"), nullptr);
    EXPECT_EQ(integer(bridge->sessionList({}), "count"), 0);
}

TEST_F(ShellSessions, SendingToAnExitedProgramRemovesTheSession) {
    startScript("done", "exit 0");
    ASSERT_TRUE(waitStopped("done"));
    EXPECT_EQ(*read("done").asMap()->find("running"), DynamicValue(false));  // still registered
    // An exited program stays registered until a send. The first send reports the end and removes
    // the session, so the second finds no session at all.
    EXPECT_EQ(send("done", "hello"), errorResult("Session 'done' has ended. Start a new one."));
    EXPECT_EQ(send("done", "hello"),
              errorResult("No session named 'done'. Start one with shell.session_start first."));
}

TEST_F(ShellSessions, WritingToAClosedInputNeverRaisesSigpipe) {
    // This test binary does not ignore SIGPIPE: a raised one would end it.
    const auto started = startScript("deaf", "exec 0<&-; echo closed; exec sleep 300");
    // Only once the program has really closed its input.
    ASSERT_EQ(collect("deaf", "closed\n", text(started, "stdout")), "closed\n");
    // Writing to the closed pipe gives an error answer instead of a SIGPIPE, and the session stays
    // registered.
    const auto result = send("deaf", "anyone there?");
    EXPECT_EQ(result, errorResult("Session 'deaf' has closed its input. The text was not sent."));
    EXPECT_NE(bridge->session("deaf"), nullptr);
}

TEST_F(ShellSessions, InputAProgramDoesNotReadGivesUpAfterTheInputTimeout) {
    startScript("busy", "exec sleep 300");
    // A megabyte of input fills the pipe of a program that never reads. The send gives up after
    // the input timeout instead of blocking.
    const auto result = send("busy", std::string(1 << 20, 'x'));
    EXPECT_EQ(
        result,
        errorResult("Session 'busy' is not reading its input. The text was not sent in full."));
}

TEST_F(ShellSessions, ReadsConsumeOutputOnce) {
    start("once");
    // The answer to the send may already carry the output.
    const auto sent = send("once", "echo hi");
    EXPECT_EQ(collect("once", "hi\n", text(sent, "stdout")), "hi\n");
    // After collect has the echo, a further read finds nothing, because each byte is delivered
    // only once.
    const auto again = read("once");
    EXPECT_EQ(text(again, "stdout"), "");
    EXPECT_EQ(text(again, "stderr"), "");
}

TEST_F(ShellSessions, OutputNobodyReadIsNotPartOfTheNextSend) {
    // "early" goes out with the start answer or waits unread in the buffer.
    const auto started = startScript("chatty", "echo early; exec cat");
    if (text(started, "stdout").empty())
        ASSERT_TRUE(bridge->session("chatty")->waitForOutput(6, 10s));
    const auto result = send("chatty", "late");
    EXPECT_EQ(collect("chatty", "late\n", text(result, "stdout")), "late\n");
}

TEST_F(ShellSessions, SendAppendsOneLineFeed) {
    // head passes on exactly the bytes it received, then exits.
    startScript("echo", "exec head -c 7");
    // Exactly one line feed is appended, and the tab and carriage return pass unchanged. head -c 7
    // takes the six input bytes plus that line feed.
    const auto result = send("echo", "a b\tc\r");
    EXPECT_EQ(collect("echo", "a b\tc\r\n", text(result, "stdout")), "a b\tc\r\n");
}

TEST_F(ShellSessions, ReadsAreCappedAt51200CharactersWithTheirOwnMarker) {
    startScript("big", "head -c 60000 /dev/zero | tr '\\0' z; exec cat");
    ASSERT_TRUE(bridge->session("big")->waitForOutput(60'000, 10s));
    // A read keeps 51,200 characters and adds its own marker, which differs from the run marker.
    // The remaining 8,800 are dropped, not kept for the next read.
    EXPECT_EQ(text(read("big"), "stdout"), std::string(51'200, 'z') + "\n...[truncated]");
    EXPECT_EQ(text(read("big"), "stdout"), "");  // the cut-off part is gone
}

TEST_F(ShellSessions, ListReportsWholeSecondsOfUptime) {
    start("a");
    clock += 89200ms;
    start("b");
    clock += 1500ms;
    // Uptime is floored to whole seconds: a has run 89.2 + 1.5 = 90.7 s and reports 90, while b
    // has run 1.5 s and reports 1.
    const auto list = bridge->sessionList({});
    EXPECT_EQ(
        list,
        (DynamicValue(DynamicMap{
            {"sessions",
             DynamicArray{DynamicMap{{"name", "a"}, {"running", true}, {"uptime_seconds", 90}},
                          DynamicMap{{"name", "b"}, {"running", true}, {"uptime_seconds", 1}}}},
            {"count", 2}})));
}

TEST_F(ShellSessions, EndingASessionEndsItsWholeGroup) {
    const auto started = startScript("srv", "sleep 300 & echo $!; exec cat");
    const pid_t leader = bridge->session("srv")->pid();
    const pid_t background = std::stoi(collect("srv", "1\n", text(started, "stdout")));
    // sessionEnd answers with status and name. Both the leader and its background sleep go, and a
    // second end finds no session.
    EXPECT_EQ(bridge->sessionEnd({{"name", "srv"}}),
              (DynamicValue(DynamicMap{{"status", "ended"}, {"name", "srv"}})));
    EXPECT_TRUE(waitGone(leader));
    EXPECT_TRUE(waitGone(background));
    EXPECT_EQ(bridge->sessionEnd({{"name", "srv"}}), errorResult("No session named 'srv'."));
}

struct LeftCase {
    const char* what;
    const char* script;  // prints the pid of what it leaves, then keeps running or not
};

class ShellSessionsLeaving : public ShellSessions,
                             public ::testing::WithParamInterface<LeftCase> {};

TEST_P(ShellSessionsLeaving, EndingTheSessionEndsWhatItStarted) {
    const auto& c = GetParam();
    const auto started = startScript("srv", c.script);
    // Each script prints the pid of the process it leaves in a single write, and collect stops
    // after two characters.
    const pid_t left = std::stoi(collect("srv", "1\n", text(started, "stdout")));
    ASSERT_TRUE(processAlive(left)) << c.what;
    bridge->sessionEnd({{"name", "srv"}});
    // Ending the session reaches both a process in its own new session and a background job left
    // after the program exited.
    EXPECT_TRUE(waitGone(left)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Leaving, ShellSessionsLeaving,
    ::testing::Values(LeftCase{"a new session while the program runs",
                               "setsid sh -c 'echo $$; exec sleep 300' & exec cat"},
                      LeftCase{"a background job after the program exited",
                               "sleep 300 </dev/null >/dev/null 2>&1 & echo $!; exit 0"}));

TEST_F(ShellSessions, ARequestStopCutsAWaitShort) {
    start("idle");
    std::stop_source answered;
    // A wait of over an hour is cut short by the stop token, and the read still answers running:
    // true.
    ActionParams params{{"name", "idle"}, {"wait_ms", 4'000'000}};
    params.setStopToken(answered.get_token());
    std::thread dispatcher([&] {
        std::this_thread::sleep_for(50ms);
        answered.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    const auto result = bridge->sessionRead(params);
    dispatcher.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    EXPECT_EQ(*result.asMap()->find("running"), DynamicValue(true));
}

TEST_F(ShellSessions, DestroyingTheFamilyEndsEverySession) {
    std::vector<pid_t> pids;
    for (const char* name : {"one", "two", "three"}) {
        const auto started = startScript(name, "sleep 300 & echo $!; exec cat");
        pids.push_back(bridge->session(name)->pid());
        pids.push_back(std::stoi(collect(name, "1\n", text(started, "stdout"))));
    }
    // Destroying the bridge ends every program and the background sleeps they started.
    bridge.reset();
    for (const pid_t pid : pids) EXPECT_TRUE(waitGone(pid)) << pid;
}

TEST_F(ShellSessions, RefusalsNameWhatIsMissing) {
    const std::string kName = "session name required";
    // A missing or non-string name is refused before anything else. Missing input comes next, and
    // an unknown name is echoed back in its error.
    EXPECT_EQ(bridge->sessionStart({}), errorResult(kName));
    EXPECT_EQ(bridge->sessionSend({{"input", "x"}}), errorResult(kName));
    EXPECT_EQ(bridge->sessionRead({{"name", 3}}), errorResult(kName));
    EXPECT_EQ(bridge->sessionEnd({}), errorResult(kName));
    EXPECT_EQ(bridge->sessionSend({{"name", "x"}}), errorResult("input text required"));
    EXPECT_EQ(bridge->sessionRead({{"name", "x"}}), errorResult("No session named 'x'."));
    // An empty list is an empty sessions array with count 0.
    EXPECT_EQ(bridge->sessionList({}),
              (DynamicValue(DynamicMap{{"sessions", DynamicArray{}}, {"count", 0}})));
}

TEST_F(ShellSessions, ArgsHoldingAnythingButStringsCountAsAbsent) {
    // With no arguments, /bin/sh reads commands from its input instead of running "-c exit".
    bridge->sessionStart(
        {{"name", "mixed"}, {"command", "/bin/sh"}, {"args", DynamicArray{"-c", 7, "exit 4"}}});
    // One non-string element makes the whole args list count as absent, so /bin/sh reads its input
    // and runs the sent echo.
    const auto result = send("mixed", "echo alive");
    EXPECT_EQ(collect("mixed", "alive\n", text(result, "stdout")), "alive\n");
}

TEST_F(ShellSessions, WaitsBelowZeroReadAtOnce) {
    start("quick");
    // A negative wait reads at once, with no error.
    const auto result =
        bridge->sessionRead({{"name", "quick"}, {"wait_ms", DynamicValue(std::int64_t{-5000})}});
    EXPECT_EQ(text(result, "stdout"), "");
    EXPECT_EQ(*result.asMap()->find("running"), DynamicValue(true));
}

TEST_F(ShellSessions, ManySessionsAndSendsAtOnceLoseAndRepeatNothing) {
    constexpr int kSessions = 6;
    constexpr int kLines = 20;
    std::vector<std::thread> workers;
    std::vector<std::string> received(kSessions), expected(kSessions);
    std::atomic<bool> listing{true};
    // The lister calls sessionList the whole time, racing every start and send in the workers.
    std::thread lister([&] {
        while (listing) bridge->sessionList({});
    });
    for (int s = 0; s < kSessions; ++s) {
        // Each worker owns its own session name and its own slot in received and expected, so no
        // slot is written by two threads.
        workers.emplace_back([&, s] {
            const std::string name = "worker" + std::to_string(s);
            startScript(name, "exec cat");
            for (int line = 0; line < kLines; ++line) {
                const std::string input = name + "-line" + std::to_string(line);
                expected[s] += input + "\n";
                // Each echo is collected before the next send, whose settle read would drop it.
                received[s] =
                    collect(name, expected[s], received[s] + text(send(name, input), "stdout"));
            }
        });
    }
    for (auto& w : workers) w.join();
    listing = false;
    lister.join();
    for (int s = 0; s < kSessions; ++s) EXPECT_EQ(received[s], expected[s]);
}

TEST_F(ShellSessions, ConcurrentSendsToOneSessionArriveWholeAndOnce) {
    // The file is written in the home directory, which is the session's working directory.
    startScript("sink", "exec cat > lines.txt");
    constexpr int kThreads = 4;
    constexpr int kLines = 30;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            // Four threads send thirty lines of about 5,000 characters each to one session. Every
            // line must land unbroken and exactly once.
            for (int line = 0; line < kLines; ++line)
                send("sink", "t" + std::to_string(t) + "-" + std::to_string(line) + "-" +
                                 std::string(5000, 'p'));
        });
    }
    for (auto& s : senders) s.join();
    // cat writes what it reads; wait (bounded) until every line is in the file.
    std::multiset<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        lines.clear();
        std::ifstream in(home.path() / "lines.txt");
        for (std::string l; std::getline(in, l);) lines.insert(l);
        if (lines.size() >= kThreads * kLines) break;
        std::this_thread::sleep_for(10ms);
    }
    // The polling above stops as soon as all 120 lines are present, or when the deadline passes.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int line = 0; line < kLines; ++line)
            EXPECT_EQ(lines.count("t" + std::to_string(t) + "-" + std::to_string(line) + "-" +
                                  std::string(5000, 'p')),
                      1u);
}

}  // namespace
}  // namespace daridu::testing
