// The built daridu-agent as a child process against the test service, and its command line
// against a running agent.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "AgentProcess.hpp"
#include "ConnectionRig.hpp"
#include "TestService.hpp"
#include "core/ActionTable.hpp"
#include "platform/posix/AtomicFile.hpp"

namespace daridu::testing {
namespace {

constexpr const char* kFastTimings = "reconnect=100ms,ping=200ms";

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(AgentProcess, PairsThenReconnectsWithTheStoredCredential) {
    boost::asio::io_context loop;
    TestService service(loop);
    AgentFolders folders;
    folders.writeSettings(R"({"serverUrl":")" + service.url() + R"("})");
    std::string codeSeen;
    service.onText = [&](std::size_t i, const std::string& text) {
        if (typeOf(text) == "pair") {
            codeSeen = member(text, "code");
            service.send(i, R"({"type":"paired","userId":"u-1","token":"child-token"})");
        } else if (typeOf(text) == "auth") {
            service.send(i, R"({"type":"authenticated"})");
        }
    };

    RunningAgent agent(loop, folders, {"pair"}, kFastTimings);
    const std::string prompt = "Enter this code on your dashboard: ";
    ASSERT_TRUE(runUntil(loop, [&] { return agent.lineAfter("Paired with Tavrin.").has_value(); }));
    EXPECT_EQ(agent.lineAfter(prompt), codeSeen);
    EXPECT_EQ(codeSeen.size(), 6u);
    EXPECT_EQ(readWholeFile(folders.credentialFile()), "child-token");
    struct stat st {};
    ASSERT_EQ(::stat(folders.credentialFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The service restarts: the agent logs the failure, comes back with "auth", and pings.
    service.stop();
    service.restart();
    ASSERT_TRUE(runUntil(loop, [&] {
        const auto n = service.connectionCount();
        return n >= 2 && !service.connection(n - 1).pings.empty();
    }));
    const auto& again = service.connection(service.connectionCount() - 1);
    EXPECT_EQ(typeOf(again.texts.at(0)), "auth");
    EXPECT_EQ(member(again.texts.at(0), "token"), "child-token");
    ASSERT_TRUE(runUntil(loop, [&] {
        for (const auto& line : agent.lines())
            if (line.starts_with("WS receive error: ")) return true;
        return false;
    }));

    const ExitStatus status = agent.stop();
    EXPECT_TRUE(status.exited) << "ended by signal " << status.signal;
    EXPECT_EQ(status.code, 0);
}

TEST(AgentProcess, CommandLineDrivesTheRunningAgent) {
    boost::asio::io_context loop;
    TestService service(loop);
    service.onText = [&](std::size_t i, const std::string& text) {
        if (typeOf(text) == "auth") service.send(i, R"({"type":"authenticated"})");
    };
    AgentFolders folders;
    folders.writeSettings(R"({"isPaired":true,"serverUrl":")" + service.url() + R"("})");
    folders.writeCredential("cli-token");

    RunningAgent agent(loop, folders, {"run"}, kFastTimings);
    ASSERT_TRUE(runUntil(loop, [&] {
        return agent.lineAfter("Listening for commands on ").has_value() &&
               service.connectionCount() == 1 && service.connection(0).texts.size() == 1;
    }));
    // Let the agent take in "authenticated" before asking it.
    ASSERT_TRUE(runUntil(
        loop, [&] { return has(runAgentCommand(folders, {"status"}).out, "Connected:  yes"); }));

    const auto status = runAgentCommand(folders, {"status"});
    EXPECT_TRUE(has(status.out, "Agent:      running")) << status.out;
    EXPECT_TRUE(has(status.out, "Paired:     yes")) << status.out;
    EXPECT_TRUE(has(status.out, "Server:     " + service.url())) << status.out;
    EXPECT_FALSE(has(status.out, "cli-token"));

    // A second agent for the same settings refuses to start.
    const auto second = runAgentCommand(folders, {"run"});
    EXPECT_EQ(second.status.code, 1);
    EXPECT_TRUE(has(second.err, "already running")) << second.err;

    // A changed toggle takes effect in the running agent at once.
    EXPECT_EQ(runAgentCommand(folders, {"set", "shareMail", "off"}).out, "shareMail = false\n");
    EXPECT_EQ(runAgentCommand(folders, {"get", "shareMail"}).out, "false\n");
    service.send(0, R"({"type":"request","id":"r1","action":"mail.accounts"})");
    const auto& record = service.connection(0);
    ASSERT_TRUE(runUntil(loop, [&] { return record.texts.size() == 2; }));
    EXPECT_EQ(member(record.texts[1], "id"), "r1");
    EXPECT_TRUE(has(record.texts[1], toggleRefusal(Toggle::Mail))) << record.texts[1];

    // Computer Control needs a yes: no answer keeps it off, --yes turns it on.
    const auto unanswered = runAgentCommand(folders, {"set", "unrestrictedMode", "on"});
    EXPECT_EQ(unanswered.status.code, 1);
    EXPECT_TRUE(has(unanswered.out, "Enable Computer Control?"));
    EXPECT_EQ(runAgentCommand(folders, {"get", "unrestrictedMode"}).out, "false\n");
    EXPECT_EQ(runAgentCommand(folders, {"set", "unrestrictedMode", "on", "--yes"}).status.code, 0);
    EXPECT_EQ(runAgentCommand(folders, {"get", "unrestrictedMode"}).out, "true\n");

    // Unpair through the agent: the service is told, then the connection closes.
    EXPECT_EQ(runAgentCommand(folders, {"unpair"}).out, "Unpaired.\n");
    ASSERT_TRUE(runUntil(loop, [&] { return record.ended; }));
    EXPECT_EQ(record.texts.back(), R"({"type":"disconnect"})");
    EXPECT_EQ(record.closeCode, 1001);
    EXPECT_FALSE(std::filesystem::exists(folders.credentialFile()));

    const ExitStatus stopped = agent.stop();
    EXPECT_EQ(stopped.code, 0);
    // What was set through the running agent is stored, and read back without one.
    const auto after = runAgentCommand(folders, {"status"});
    EXPECT_TRUE(has(after.out, "Agent:      not running")) << after.out;
    EXPECT_TRUE(has(after.out, "Paired:     no")) << after.out;
    EXPECT_EQ(runAgentCommand(folders, {"get", "shareMail"}).out, "false\n");
    EXPECT_EQ(runAgentCommand(folders, {"get", "unrestrictedMode"}).out, "true\n");
    EXPECT_EQ(runAgentCommand(folders, {"set", "nonsense", "1"}).status.code, 1);
}

}  // namespace
}  // namespace daridu::testing
