// The built daridu-agent as a child process against the test service, and its command line
// against a running agent.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

#include "AgentProcess.hpp"
#include "ConnectionRig.hpp"
#include "TestService.hpp"
#include "core/ActionTable.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"
#include "platform/posix/UniqueFd.hpp"
#include "support/TempDir.hpp"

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
    // Saved by the store's own thread, right after the pairing.
    ASSERT_TRUE(runUntil(loop, [&] {
        const auto saved = readWholeFile(folders.credentialFile());
        return saved.ok() && *saved == "child-token";
    }));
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
    EXPECT_TRUE(has(status.out, "Settings:   " + folders.settingsFile())) << status.out;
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
    ASSERT_TRUE(runUntil(loop, [&] { return !std::filesystem::exists(folders.credentialFile()); }));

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

// The value the folders give an environment variable ("NAME=value").
std::string variable(const AgentFolders& folders, const std::string& name) {
    for (const auto& entry : folders.environment(""))
        if (entry.starts_with(name + "=")) return entry;
    return {};
}

TEST(AgentProcess, TwoAgentsInOneRuntimeFolderEachAnswerForTheirOwnSettings) {
    boost::asio::io_context loop;
    AgentFolders first, second;
    // The second agent keeps its settings apart but shares the first one's runtime folder.
    const EnvironmentChanges shared = {variable(first, "XDG_RUNTIME_DIR")};
    std::optional<RunningAgent> a, b;
    a.emplace(loop, first, std::vector<std::string>{"run"}, "");
    b.emplace(loop, second, std::vector<std::string>{"run"}, "", shared);
    const std::string listening = "Listening for commands on ";
    ASSERT_TRUE(runUntil(loop, [&] { return a->lineAfter(listening) && b->lineAfter(listening); }));
    EXPECT_NE(a->lineAfter(listening), b->lineAfter(listening));

    EXPECT_EQ(runAgentCommand(second, {"set", "shareShell", "off"}, shared).out,
              "shareShell = false\n");
    EXPECT_EQ(runAgentCommand(second, {"get", "shareShell"}, shared).out, "false\n");
    EXPECT_EQ(runAgentCommand(first, {"get", "shareShell"}).out, "true\n");
    // Each command line says which agent answered it.
    const auto status = runAgentCommand(second, {"status"}, shared);
    EXPECT_TRUE(has(status.out, "Agent:      running")) << status.out;
    EXPECT_TRUE(has(status.out, "Settings:   " + second.settingsFile())) << status.out;

    // The second one ending leaves the first one's socket alone.
    EXPECT_EQ(b->stop().code, 0);
    b.reset();
    const auto after = runAgentCommand(first, {"status"});
    EXPECT_TRUE(has(after.out, "Agent:      running")) << after.out;
    EXPECT_TRUE(has(after.out, "Settings:   " + first.settingsFile())) << after.out;
    EXPECT_TRUE(has(after.out, "shareShell        on")) << after.out;
}

// The socket folder an agent falls back to without a runtime folder, made first by someone else.
struct Squatted {
    std::string name;
    std::function<void(const std::string& folder, const std::string& elsewhere)> make;
    std::string reason;
    bool needsRoot = false;
};

void PrintTo(const Squatted& c, std::ostream* os) {
    *os << c.name;
}

class SquattedSocketFolder : public ::testing::TestWithParam<Squatted> {};

TEST_P(SquattedSocketFolder, IsRefusedWithTheReason) {
    const auto& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
    boost::asio::io_context loop;
    AgentFolders folders;
    const test::TempDir temporary;  // the agent's TMPDIR
    const std::string tmp = temporary.path().string();
    std::filesystem::create_directories(tmp + "/elsewhere");
    const std::string folder = tmp + "/tavrin-daridu-" + std::to_string(::geteuid());
    c.make(folder, tmp + "/elsewhere");
    const EnvironmentChanges noRuntime = {"XDG_RUNTIME_DIR", "TMPDIR=" + tmp};

    // Without an agent the stored settings still serve, with a note about the folder.
    const auto offline = runAgentCommand(folders, {"get", "shareMail"}, noRuntime);
    EXPECT_EQ(offline.status.code, 0) << offline.err;
    EXPECT_TRUE(has(offline.err, c.reason)) << offline.err;

    RunningAgent agent(loop, folders, {"run"}, "", noRuntime);
    ASSERT_TRUE(runUntil(loop, [&] { return agent.lineAfter("Not paired.").has_value(); }));
    EXPECT_FALSE(agent.lineAfter("Listening for commands on "));
    // A running agent that cannot be reached: the command line says why, and changes nothing.
    const auto refused = runAgentCommand(folders, {"set", "shareMail", "off"}, noRuntime);
    EXPECT_EQ(refused.status.code, 1);
    EXPECT_TRUE(has(refused.err, "cannot be asked")) << refused.err;
    EXPECT_TRUE(has(refused.err, folder + " " + c.reason)) << refused.err;
    EXPECT_EQ(agent.stop().code, 0);
    EXPECT_EQ(runAgentCommand(folders, {"get", "shareMail"}, noRuntime).out, "true\n");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SquattedSocketFolder,
    ::testing::Values(Squatted{"OpenToOthers",
                               [](const std::string& folder, const std::string&) {
                                   std::filesystem::create_directory(folder);
                                   ::chmod(folder.c_str(), 0777);
                               },
                               "is open to other users (mode 0777"},
                      Squatted{"ALink",
                               [](const std::string& folder, const std::string& elsewhere) {
                                   ::chmod(elsewhere.c_str(), 0700);
                                   std::filesystem::create_directory_symlink(elsewhere, folder);
                               },
                               "is a symbolic link"},
                      Squatted{"AFile",
                               [](const std::string& folder, const std::string&) {
                                   std::ofstream(folder) << "not a folder";
                               },
                               "is not a folder"},
                      Squatted{"AnotherUsers",
                               [](const std::string& folder, const std::string&) {
                                   std::filesystem::create_directory(folder);
                                   ::chmod(folder.c_str(), 0700);
                                   if (::chown(folder.c_str(), 65534, 65534) != 0) std::abort();
                               },
                               "belongs to another user (uid 65534)", true}),
    [](const auto& info) { return info.param.name; });

// A session bus that takes connections and never answers them: every secret-tool call hangs,
// as it did where the desktop had a display but no bus.
class HungBus {
  public:
    explicit HungBus(const std::string& path) : path_(path) {
        fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_.get(), 16) != 0)
            throw std::runtime_error("cannot listen on " + path);
    }
    std::string address() const { return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + path_; }

  private:
    std::string path_;
    UniqueFd fd_;
};

TEST(AgentProcess, AnswersRightAfterPairingWhileTheSecretStoreHangs) {
    if (::access("/usr/bin/secret-tool", X_OK) != 0) GTEST_SKIP() << "secret-tool not installed";
    boost::asio::io_context loop;
    TestService service(loop);
    AgentFolders folders;
    folders.writeSettings(R"({"serverUrl":")" + service.url() + R"("})");
    const test::TempDir busFolder;
    HungBus bus(busFolder / "bus");
    service.onText = [&](std::size_t i, const std::string& text) {
        if (typeOf(text) == "pair")
            service.send(i, R"({"type":"paired","userId":"u-1","token":"hung-token"})");
    };

    RunningAgent agent(loop, folders, {"pair"}, "ping=200ms", {bus.address()});
    ASSERT_TRUE(runUntil(loop, [&] { return agent.lineAfter("Paired with Tavrin.").has_value(); }));
    // The save of the credential is now waiting for the store; the agent answers regardless.
    // (A main loop held by the store would answer only after the store's 30 s time limit.)
    const auto& record = service.connection(0);
    const std::size_t pings = record.pings.size();
    const auto asked = std::chrono::steady_clock::now();
    service.send(0, R"({"type":"request","id":"r1","action":"files.write","params":{}})");
    ASSERT_TRUE(runUntil(
        loop, [&] { return record.texts.size() == 2; }, std::chrono::seconds(10)));
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_EQ(member(record.texts[1], "id"), "r1");
    ASSERT_TRUE(runUntil(
        loop, [&] { return record.pings.size() >= pings + 2; }, std::chrono::seconds(10)));
    RecordProperty(
        "answerMs",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(answered - asked).count()));

    // Ending does not wait for the store either, and the credential is kept in the file.
    const ExitStatus stopped = agent.stop();
    EXPECT_TRUE(stopped.exited);
    EXPECT_EQ(stopped.code, 0);
    EXPECT_EQ(readWholeFile(folders.credentialFile()).value(), "hung-token");
    EXPECT_TRUE(runUntil(
        loop, [&] { return agent.lineAfter("Secret Service unavailable (").has_value(); }));
}

}  // namespace
}  // namespace daridu::testing
