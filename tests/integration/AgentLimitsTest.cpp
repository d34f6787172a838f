// The built agent at its limits: under a flood in a small pids cgroup, threads and processes it
// cannot make become error answers, never an abort, and what the flood started ends with its
// answers; when it ends, what its commands left running ends with it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "AgentProcess.hpp"
#include "ConnectionRig.hpp"
#include "TestService.hpp"
#include "core/BridgeManager.hpp"
#include "support/PidsCgroup.hpp"
#include "support/Processes.hpp"

namespace daridu::testing {
namespace {

TEST(AgentLimits, BlockedGrepsBeyondThePidsLimitAreAnsweredAndTheAgentLivesOn) {
    // Two dozen tasks for the agent, its threads and its children together.
    auto made = test::PidsCgroup::make(24);
    if (const auto* why = std::get_if<std::string>(&made))
        GTEST_SKIP() << "needs a pids cgroup to flood safely, and there is none: " << *why;
    const auto& group = *std::get<0>(made);

    boost::asio::io_context loop;
    TestService service(loop);
    service.onText = [&](std::size_t i, const std::string& text) {
        if (typeOf(text) == "auth") service.send(i, R"({"type":"authenticated"})");
    };
    AgentFolders folders;
    folders.writeSettings(R"({"isPaired":true,"serverUrl":")" + service.url() + R"("})");
    folders.writeCredential("flood-token");
    // A grep on a FIFO waits for a writer that never comes.
    ASSERT_EQ(::mkfifo((folders.homeFolder() + "/pipe").c_str(), 0600), 0);

    RunningAgent agent(loop, folders, {"run"}, "request=2s");
    ASSERT_TRUE(group.add(agent.pid()));
    ASSERT_TRUE(runUntil(loop, [&] {
        return service.connectionCount() == 1 && service.connection(0).texts.size() == 1;
    }));
    const auto& record = service.connection(0);

    constexpr int kRequests = 40;
    for (int i = 0; i < kRequests; ++i)
        service.send(0, R"({"type":"request","id":"g)" + std::to_string(i) +
                            R"(","action":"files.grep","params":{"pattern":"x","path":"pipe"}})");
    ASSERT_TRUE(runUntil(loop, [&] { return record.texts.size() >= 1 + kRequests; }));

    // Each request answered once: by its time-out, by an error (no thread, no process), or
    // empty (a tool that could not make its own threads found nothing).
    std::map<std::string, int> answers;
    for (std::size_t i = 1; i < record.texts.size(); ++i) {
        ++answers[member(record.texts[i], "id")];
        EXPECT_EQ(record.texts[i].find("\"matches\":1"), std::string::npos) << record.texts[i];
    }
    EXPECT_EQ(answers.size(), static_cast<std::size_t>(kRequests));
    for (const auto& [id, count] : answers) EXPECT_EQ(count, 1) << id;
    EXPECT_GT(group.refusals(), 0);  // the flood did reach the limit
    ASSERT_TRUE(agent.running());

    // The greps ended with their answers; the agent serves the next request.
    EXPECT_TRUE(runUntil(loop, [&] { return group.processes().size() == 1; }));
    service.send(0,
                 R"({"type":"request","id":"after","action":"files.info","params":{"path":"~"}})");
    ASSERT_TRUE(runUntil(loop, [&] { return record.texts.size() == 2 + kRequests; }));
    EXPECT_EQ(member(record.texts.back(), "id"), "after");
    EXPECT_EQ(record.texts.back().find("\"error\""), std::string::npos) << record.texts.back();
    EXPECT_TRUE(agent.running());
}

TEST(AgentLimits, WhatCommandsLeftRunningEndsWithTheAgent) {
    boost::asio::io_context loop;
    TestService service(loop);
    service.onText = [&](std::size_t i, const std::string& text) {
        if (typeOf(text) == "auth") service.send(i, R"({"type":"authenticated"})");
    };
    AgentFolders folders;
    folders.writeSettings(R"({"isPaired":true,"unrestrictedMode":true,"serverUrl":")" +
                          service.url() + R"("})");
    folders.writeCredential("end-token");
    RunningAgent agent(loop, folders, {"run"}, "");
    ASSERT_TRUE(runUntil(loop, [&] {
        return service.connectionCount() == 1 && service.connection(0).texts.size() == 1;
    }));
    const auto& record = service.connection(0);
    // One left in the command's group, one in a session of its own: both meant to stay.
    service.send(0, R"({"type":"request","id":"d","action":"shell.run","params":{"command":)"
                    R"("nohup sleep 300 </dev/null >/dev/null 2>&1 & echo $!; )"
                    R"(setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!"}})");
    ASSERT_TRUE(runUntil(loop, [&] { return record.texts.size() == 2; }));
    const auto parsed = parseJson(record.texts[1]);
    ASSERT_TRUE(parsed && parsed->asMap());
    const auto* data = parsed->asMap()->find("data");
    ASSERT_TRUE(data && data->asMap() && data->asMap()->find("stdout")) << record.texts[1];
    std::istringstream out(*data->asMap()->find("stdout")->asString());
    pid_t inGroup = 0, ownSession = 0;
    ASSERT_TRUE(out >> inGroup >> ownSession) << record.texts[1];
    EXPECT_TRUE(test::processAlive(inGroup));
    EXPECT_TRUE(test::processAlive(ownSession));

    // Ended the way a person or the system ends it; checked before anything of the test's
    // own clean-up could end them instead.
    ASSERT_EQ(::kill(agent.pid(), SIGTERM), 0);
    ASSERT_TRUE(runUntil(loop, [&] { return !agent.running(); }));
    EXPECT_TRUE(test::waitGone(inGroup, std::chrono::seconds(2)));
    EXPECT_TRUE(test::waitGone(ownSession, std::chrono::seconds(2)));
}

}  // namespace
}  // namespace daridu::testing
