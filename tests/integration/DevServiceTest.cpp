// The development service: its store of paired agents, what the person types at its prompt,
// and pairing, authentication and requests with the built agent.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "AgentProcess.hpp"
#include "ConnectionRig.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"
#include "support/TempDir.hpp"
#include "tools/devservice/Commands.hpp"
#include "tools/devservice/DevService.hpp"

namespace daridu::testing {
namespace {

using devservice::DevService;
using devservice::PairedAgents;
using devservice::PromptCommand;

// Returns only the permission bits of a path, or 0 when stat fails, so a missing path fails the
// mode checks instead of matching them.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Pairs two agents, checks that the file holds a SHA-256 hex digest and never the credential, then
// reopens the store to show that it loads from disk.
TEST(PairedAgents, KeepsOnlyADigestPrivatelyAndKnowsTheCredentialAfterARestart) {
    test::TempDir dir;
    const std::string folder = dir / "service";
    std::string problem;
    std::optional<PairedAgents::Pairing> pairing;
    {
        PairedAgents agents(folder);
        pairing = agents.pairNew(problem);
        ASSERT_TRUE(pairing) << problem;
        // Each credential is 64 characters, and a second pairing yields a different one.
        EXPECT_EQ(pairing->credential.size(), 64u);
        EXPECT_NE(agents.pairNew(problem)->credential, pairing->credential);
    }
    // The folder is owner-only and the file is owner read and write only.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/agents.json"), 0600u);
    const auto stored = readWholeFile(folder + "/agents.json");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find(pairing->credential), std::string::npos);
    EXPECT_NE(stored->find(PairedAgents::sha256Hex(pairing->credential)), std::string::npos);

    // A new store over the same folder sees both agents, so each pairNew must already have saved.
    PairedAgents again(folder);
    EXPECT_EQ(again.agents().size(), 2u);
    EXPECT_EQ(again.userFor(pairing->credential), pairing->userId);
    // None of these authenticates: empty, one character, 64 zeros, and the user id, which is not a
    // credential.
    for (const std::string& unknown :
         {std::string(), std::string("x"), std::string(64, '0'), pairing->userId})
        EXPECT_FALSE(again.userFor(unknown)) << unknown;
    // forget is true only when it removed something, so a repeat is false; the removal is saved,
    // since a freshly loaded store no longer knows the credential.
    EXPECT_TRUE(again.forget(pairing->credential));
    EXPECT_FALSE(again.forget(pairing->credential));
    EXPECT_FALSE(PairedAgents(folder).userFor(pairing->credential));
}

// An unreadable store sets loadProblem and starts empty; the next pairNew writes a valid file, so
// a fresh load reports no problem.
TEST(PairedAgents, AFileThatDoesNotReadIsReportedAndReplacedAtTheNextSave) {
    test::TempDir dir;
    ASSERT_TRUE(writeAtomically(dir / "agents.json", "not json", 0600));
    PairedAgents agents(dir.path().string());
    EXPECT_TRUE(agents.loadProblem());
    EXPECT_TRUE(agents.agents().empty());
    std::string problem;
    ASSERT_TRUE(agents.pairNew(problem));
    EXPECT_FALSE(PairedAgents(dir.path().string()).loadProblem());
}

// parsePromptLine yields either a PromptCommand or an error string; blank lines and comments are
// Nothing, "pair" keeps the rest of the line as the code, and a trimmed bare word or a dotted name
// is a Code or an Action.
TEST(DevServicePrompt, ReadsCommandsActionsAndCodes) {
    using Kind = PromptCommand::Kind;
    struct Case {
        std::string line;
        Kind kind;
        std::string word;
    };
    const Case cases[] = {
        {"", Kind::Nothing, ""},
        {"   # a comment", Kind::Nothing, ""},
        {"help", Kind::Help, ""},
        {"agents", Kind::Agents, ""},
        {"quit", Kind::Quit, ""},
        {"exit", Kind::Quit, ""},
        {"wait 5", Kind::Wait, "5"},
        {"pair ab3 c45", Kind::Code, "ab3 c45"},
        {"  AB3C45 ", Kind::Code, "AB3C45"},
        {"system.info", Kind::Action, "system.info"},
        {"files.list  {\"path\": \"~\"} ", Kind::Action, "files.list"},
    };
    for (const auto& c : cases) {
        const auto parsed = devservice::parsePromptLine(c.line);
        ASSERT_TRUE(std::holds_alternative<PromptCommand>(parsed)) << c.line;
        const auto& command = std::get<PromptCommand>(parsed);
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.word, c.word) << c.line;
    }
    const auto list =
        std::get<PromptCommand>(devservice::parsePromptLine("files.list {\"path\":\"~\"}"));
    // Whatever follows an action's name is parsed as JSON into params.
    EXPECT_EQ(*list.params.find("path")->asString(), "~");
    // Errors: params that are not a JSON object, broken JSON, and "pair" with no code.
    for (const char* bad : {"files.list [1]", "files.list {", "files.list \"x\"", "pair"})
        EXPECT_TRUE(std::holds_alternative<std::string>(devservice::parsePromptLine(bad))) << bad;
}

// Every action in actionTable must appear in the help text indented by two spaces and followed by
// a space, so an action added without a help line fails here.
TEST(DevServicePrompt, HelpListsEveryAction) {
    const std::string help = devservice::helpText();
    for (const auto& row : actionTable())
        EXPECT_NE(help.find("  " + std::string(row.action) + " "), std::string::npos) << row.action;
}

// The built agent pairs with the development service; after both restart it authenticates
// with what it got and answers a request; a service that does not know it answers "error" and
// it unpairs.
TEST(DevService, PairsAuthenticatesAndRejectsWithTheBuiltAgent) {
    // One io_context drives both the service and the agent process, so each runUntil lets both
    // make progress.
    boost::asio::io_context loop;
    test::TempDir data;
    std::vector<std::string> said;
    const auto say = [&](const std::string& text) { said.push_back(text); };
    DevService::Options options;
    options.dataFolder = data / "service";
    // Held in an optional so the service can be rebuilt over the same data folder later and
    // finally destroyed.
    std::optional<DevService> service(std::in_place, loop, options, say);
    AgentFolders folders;
    const std::string url = "ws://127.0.0.1:" + std::to_string(service->port()) + "/bridge";
    // The agent reads the service's address from its settings, written before the agent starts.
    folders.writeSettings(R"({"serverUrl":")" + url + R"("})");
    // Passed to each agent run, so it retries quickly after each service restart.
    constexpr const char* kTimings = "reconnect=100ms";
    {
        RunningAgent agent(loop, folders, {"pair"}, kTimings);
        ASSERT_TRUE(runUntil(loop, [&] {
            return service->pairingPending() &&
                   agent.lineAfter("Enter this code on your dashboard: ").has_value();
        }));
        // A wrong code gets an explanation and leaves the pairing pending, since the right code
        // still works afterwards.
        EXPECT_EQ(service->enterCode("WRONG1"),
                  "No waiting agent sent the code WRONG1; check the code the agent shows.");
        std::string code = *agent.lineAfter("Enter this code on your dashboard: ");
        for (char& c : code) c = static_cast<char>(std::tolower(c));  // typed in lower case
        EXPECT_EQ(service->enterCode(code), "");
        ASSERT_TRUE(
            runUntil(loop, [&] { return agent.lineAfter("Paired with Tavrin.").has_value(); }));
        EXPECT_TRUE(service->agentReady());
        // Saved by the store's own thread, right after the pairing.
        ASSERT_TRUE(runUntil(loop, [&] { return readWholeFile(folders.credentialFile()).ok(); }));
        EXPECT_TRUE(service->agents().agents().size() == 1);
        EXPECT_EQ(agent.stop().code, 0);
    }
    // The service restarts (on another port) and still knows the agent.
    service.emplace(loop, options, say);
    folders.writeSettings(R"({"isPaired":true,"serverUrl":"ws://127.0.0.1:)" +
                          std::to_string(service->port()) + R"(/bridge"})");
    {
        RunningAgent agent(loop, folders, {"run"}, kTimings);
        ASSERT_TRUE(runUntil(loop, [&] { return service->agentReady(); }));
        std::optional<std::optional<DynamicValue>> answer;
        EXPECT_FALSE(service->request("system.keep_awake", {{"enable", DynamicValue(false)}},
                                      [&](std::optional<DynamicValue> data) { answer = data; }));
        ASSERT_TRUE(runUntil(loop, [&] { return answer.has_value(); }));
        // The agent answers with a map whose "status" is "normal".
        ASSERT_TRUE(*answer && (*answer)->asMap());
        EXPECT_EQ(*(*answer)->asMap()->find("status")->asString(), "normal");
        EXPECT_EQ(agent.stop().code, 0);
        // The service notices that the agent has exited and is no longer ready.
        ASSERT_TRUE(runUntil(loop, [&] { return !service->agentReady(); }));
    }
    // Another service that never paired this agent: "error", and the agent forgets its pairing.
    service.reset();
    test::TempDir otherData;
    options.dataFolder = otherData / "service";
    DevService stranger(loop, options, say);
    folders.writeSettings(R"({"isPaired":true,"serverUrl":"ws://127.0.0.1:)" +
                          std::to_string(stranger.port()) + R"(/bridge"})");
    RunningAgent agent(loop, folders, {"run"}, kTimings);
    ASSERT_TRUE(
        runUntil(loop, [&] { return agent.lineAfter("Not paired any more.").has_value(); }));
    // After the rejection, the agent deletes its credential file.
    EXPECT_TRUE(runUntil(loop, [&] { return !std::filesystem::exists(folders.credentialFile()); }));
    EXPECT_FALSE(stranger.agentReady());
}

}  // namespace
}  // namespace daridu::testing
