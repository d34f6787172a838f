// The Secret Service store through secret-tool, against stand-ins of the tool: a small store
// over a folder, tools that fail or never answer, and the real tool on a bus nobody serves.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>

#include "base/Log.hpp"
#include "platform/linux/SecretServiceStore.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"
#include "platform/posix/UniqueFd.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

// A file's text, or nothing when it cannot be read.
std::optional<std::string> readText(const std::string& path) {
    // The error is dropped and only the text is kept, so callers compare against a string or
    // nullopt directly.
    auto text = readWholeFile(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

using namespace std::chrono_literals;

// Waits for the store's answer to a read.
std::optional<std::string> readNow(CredentialStore& store) {
    // The promise is held by a shared_ptr copied into the callback. A callback that runs after a
    // timed-out wait therefore still finds it alive. A timeout is reported as a failure and reads
    // as nothing.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    store.read([answer](std::optional<std::string> secret) { answer->set_value(secret); });
    if (future.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the store never answered";
        return std::nullopt;
    }
    return future.get();
}

// Splits a file into lines; a missing file gives an empty list.
std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Routes log lines into a list for the test's lifetime and restores the previous sink on
// destruction. The mutex is there because the store may log from its own thread.
class CapturedLog {
  public:
    // setLogSink returns the sink it replaced, and that sink is kept for the destructor.
    CapturedLog() : old_(setLogSink([this](std::string_view l) { add(l); })) {}
    ~CapturedLog() { setLogSink(old_); }
    // Returns a copy taken under the lock, so callers can inspect it while more lines arrive.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    void add(std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink old_;
};

// A stand-in for secret-tool keeping the item in a file beside it, and recording each call's
// command, arguments and environment.
constexpr const char* kFakeTool = R"(#!/bin/sh
dir=$(dirname "$0")
echo "$1" >> "$dir/calls"
printf '%s\n' "$@" >> "$dir/args"
env >> "$dir/env"
case "$1" in
  lookup) [ -f "$dir/item" ] || exit 1; cat "$dir/item" ;;
  store) cat > "$dir/item" ;;
  clear) [ -f "$dir/item" ] || exit 1; rm "$dir/item" ;;
esac
)";

// Each test gets its own folder holding the fake tool. The item, calls, args and env files the
// tool writes sit beside it.
class FakeSecretTool : public ::testing::Test {
  protected:
    FakeSecretTool() {
        // Mode 0700 makes the script executable, so the store can run it directly.
        std::ofstream(folder / "secret-tool") << kFakeTool;
        ::chmod((folder / "secret-tool").c_str(), 0700);
    }

    // The fallback file sits under data/ in the same folder, which does not exist until the store
    // creates it.
    SecretServiceStore::Options options() {
        return {.tool = {folder / "secret-tool", {}}, .fallbackFile = folder / "data/bridgeToken"};
    }
    std::vector<std::string> calls() { return linesOf(folder / "calls"); }
    std::optional<std::string> item() { return readText(folder / "item"); }

    TempDir folder;
};

// Sets an environment variable for one test.
class ScopedVariable {
  public:
    // Remembers any previous value, so the destructor can restore it, or unset the variable if it
    // was not set before.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// DISPLAY is set so the test can see whether the store passes it on to the tool.
TEST_F(FakeSecretTool, TheSecretGoesOnStandardInputOnly) {
    const ScopedVariable display("DISPLAY", ":99");
    {
        SecretServiceStore store(options());
        store.write("s3cret-value");
        EXPECT_EQ(readNow(store), "s3cret-value");
    }
    EXPECT_EQ(item(), "s3cret-value");
    // The secret must appear in neither the tool's arguments nor its environment. The item file
    // still holds it, so it reached the tool on standard input.
    for (const auto& file : {"args", "env"})
        EXPECT_EQ(readText(folder / file)->find("s3cret-value"), std::string::npos) << file;
    const auto args = linesOf(folder / "args");
    // The first eight arguments are the command, a label, and three attribute pairs: the schema,
    // the application and the item name.
    ASSERT_GE(args.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 8),
              (std::vector<std::string>{"store", "--label=Tavrin Daridu credential", "xdg:schema",
                                        "ai.tavrin.daridu.Credential", "application",
                                        "tavrin-daridu", "item", "bridgeToken"}));
    // The tool never starts a bus of its own for the display.
    EXPECT_EQ(readText(folder / "env")->find("DISPLAY=:99"), std::string::npos);
}

TEST_F(FakeSecretTool, AnUnchangedOrKnownAbsentCredentialCostsNoCall) {
    SecretServiceStore store(options());
    EXPECT_EQ(readNow(store), std::nullopt);  // lookup: none
    store.remove();                           // known absent
    store.write("a");
    store.write("a");
    readNow(store);  // waits for the writes; answered from the service
    store.remove();
    store.remove();
    readNow(store);
    // The calls come from these steps. The first read makes a lookup. The first remove makes no
    // call because the item is known absent. Two writes of the same value make one store. The
    // second read makes a lookup. Of the two removes, only the first makes a clear. The last read
    // makes a lookup.
    EXPECT_EQ(calls(), (std::vector<std::string>{"lookup", "store", "lookup", "clear", "lookup"}));
    EXPECT_FALSE(item());
}

// A token left in the fallback file wins over an older item in the service. The read returns it,
// writes it into the service and deletes the file, all without logging.
TEST_F(FakeSecretTool, ACredentialInTheFileMovesIntoTheServiceWhenOneAnswers) {
    ASSERT_TRUE(makeFolders(folder / "data", 0700).ok());
    ASSERT_TRUE(writeAtomically(folder / "data/bridgeToken", "from-file", 0600).ok());
    // Puts an item with a different value into the service first.
    std::ofstream(folder / "item") << "older";
    CapturedLog log;
    SecretServiceStore store(options());
    EXPECT_EQ(readNow(store), "from-file");
    EXPECT_EQ(item(), "from-file");
    EXPECT_FALSE(std::filesystem::exists(folder / "data/bridgeToken"));
    EXPECT_TRUE(store.usingSecretService());
    EXPECT_TRUE(log.lines().empty());
}

// Tools that never give an answer: each time the store says so in one line and keeps the
// credential in its private file from then on.
struct Unanswered {
    // Used as the test name suffix and as the printed form of the case.
    std::string name;
    std::vector<std::string> command;  // empty: not installed
    std::string reason;                // part of the diagnostic line
};

// Lets gtest print a case by its name alone.
void PrintTo(const Unanswered& c, std::ostream* os) {
    *os << c.name;
}

class NoSecretService : public ::testing::TestWithParam<Unanswered> {};

TEST_P(NoSecretService, FallsBackToThePrivateFileWithOneLine) {
    const auto& c = GetParam();
    TempDir folder;
    SecretServiceStore::Options options;
    // An empty command leaves options.tool unset, which is the case where the tool is not
    // installed.
    if (!c.command.empty())
        options.tool = {c.command[0],
                        std::vector<std::string>(c.command.begin() + 1, c.command.end())};
    options.fallbackFile = folder / "data/tavrin-daridu/bridgeToken";
    // With this limit the hanging case gives up after 300 ms, and the expected reason quotes that
    // figure.
    options.timeLimit = 300ms;
    CapturedLog log;
    {
        // The write, read, remove, read and final write all go through the fallback file. The
        // store ends before the file is checked.
        SecretServiceStore store(options);
        store.write("offline-token");
        EXPECT_EQ(readNow(store), "offline-token");
        EXPECT_FALSE(store.usingSecretService());
        store.remove();
        EXPECT_EQ(readNow(store), std::nullopt);
        store.write("kept");
    }
    const std::string file = folder / "data/tavrin-daridu/bridgeToken";
    EXPECT_EQ(readText(file), "kept");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared: 0600 for the file and 0700 for the folder the store
    // made.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "data/tavrin-daridu").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto lines = log.lines();
    // The whole sequence logs one line only, and that line names both the reason and the fallback
    // file's path.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
}

// Five ways the tool can fail: it is absent, its path cannot be run, it prints an error to stderr
// and exits 1, it sleeps past the limit, or it kills itself with SIGKILL. The trailing "fake"
// becomes $0 of the sh -c script.
INSTANTIATE_TEST_SUITE_P(
    Tools, NoSecretService,
    ::testing::Values(
        Unanswered{"NotInstalled", {}, "secret-tool is not installed"},
        Unanswered{"CannotStart", {"/nonexistent/secret-tool"}, "No such file or directory"},
        Unanswered{
            "SaysWhy",
            {"/bin/sh", "-c", "echo 'secret-tool: Could not connect: no bus' >&2; exit 1", "fake"},
            "Could not connect: no bus"},
        Unanswered{
            "NeverAnswers", {"/bin/sh", "-c", "exec sleep 600", "fake"}, "no answer within 300 ms"},
        Unanswered{"Killed", {"/bin/sh", "-c", "kill -9 $$", "fake"}, "signal 9"}),
    [](const auto& info) { return info.param.name; });

TEST(SecretServiceStoreEnding, AHungCallEndsWithTheStoreAndTheSaveLandsInTheFile) {
    TempDir folder;
    SecretServiceStore::Options options;
    options.tool = {"/bin/sh", {"-c", "exec sleep 600", "fake"}};
    options.fallbackFile = folder / "bridgeToken";
    // An hour-long limit with a 100 ms exit grace. Ending the store must cut the hung call after
    // the grace instead of waiting out the limit.
    options.timeLimit = 1h;
    options.exitGrace = 100ms;
    CapturedLog log;
    auto store = std::make_unique<SecretServiceStore>(options);
    // Queues a read whose answer is ignored. The tool call behind it hangs, so the write then
    // queues behind that hung call.
    store->read([](std::optional<std::string>) {});
    store->write("at-exit");
    store.reset();  // the hour's time limit is not waited for
    // The write still reaches the fallback file once the hung call is cut.
    EXPECT_EQ(readText(folder / "bridgeToken"), "at-exit");
    ASSERT_EQ(log.lines().size(), 1u);
    // The single log line gives the agent's ending as the reason.
    EXPECT_NE(log.lines()[0].find("the agent is ending"), std::string::npos);
}

// The real tool against a session bus that takes the connection and never answers, as a
// desktop whose bus hangs: the time limit ends the call.
TEST(SecretServiceStoreEnding, TheRealToolOnABusThatNeverAnswersIsCutShort) {
    if (::access("/usr/bin/secret-tool", X_OK) != 0) GTEST_SKIP() << "secret-tool not installed";
    TempDir folder;
    const std::string busPath = folder / "bus";
    // A listening Unix socket that never accepts acts as the bus. The tool's connect succeeds
    // through the backlog, and then no reply ever comes.
    UniqueFd bus(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short, so the last byte of sun_path stays at the zero of the
    // value-initialised struct and the path is always terminated.
    std::strncpy(address.sun_path, busPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(bus.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(bus.get(), 8), 0);  // connections wait in the backlog, unanswered

    SecretServiceStore::Options options;
    options.tool = {"/usr/bin/env",
                    {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + busPath, "/usr/bin/secret-tool"}};
    options.fallbackFile = folder / "bridgeToken";
    // The expected log text quotes this limit in milliseconds.
    options.timeLimit = 500ms;
    CapturedLog log;
    SecretServiceStore store(options);
    store.write("token");
    EXPECT_EQ(readNow(store), "token");
    EXPECT_FALSE(store.usingSecretService());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no answer within 500 ms"), std::string::npos);
}

}  // namespace
}  // namespace daridu::test
