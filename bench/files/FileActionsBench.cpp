// Time of "files.read", "files.grep" and "files.glob" through the whole agent (request text in,
// response text out), through the handler alone, and of the raw tool on the same tree.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "actions/files/FileBridge.hpp"
#include "actions/files/FileSearch.hpp"
#include "base/Json.hpp"
#include "core/BridgeManager.hpp"
#include "platform/linux/LinuxPlatform.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu {
namespace {

namespace fs = std::filesystem;

// 100 folders of 100 files each.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;  // 10,000 files in all

// A home with a 200 KB text file and a tree of 10,000 small text files, one in 50 holding the
// word searched for.
class BenchHome {
  public:
    BenchHome() {
        // mkdtemp fills in the six X's. canonical makes the root an absolute path with its links
        // resolved.
        std::string pattern = (fs::temp_directory_path() / "daridu-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        root_ = fs::canonical(pattern).string();
        // The home is a subfolder of the root, and the destructor removes the whole root with it.
        fs::create_directories(home());
        {
            std::ofstream big(home() + "/big.txt", std::ios::binary);
            std::string line(99, 'x');
            line.push_back('\n');
            for (int i = 0; i < 2000; ++i) big << line;  // 200,000 bytes, 2001 lines
        }
        for (int d = 0; d < kFolders; ++d) {
            const std::string dir = home() + "/tree/d" + std::to_string(d);
            fs::create_directories(dir);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                std::ofstream out(dir + "/f" + std::to_string(f) + ".txt");
                out << "first line of file " << f << "\nsome ordinary text\n";
                // The index d*100+f is a multiple of 50 only for f = 0 and f = 50. That gives two
                // files per folder, 200 "needle" files in all.
                if ((d * kFilesPerFolder + f) % 50 == 0) out << "a needle in here\n";
                out << "last line\n";
            }
        }
    }
    ~BenchHome() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string home() const { return root_ + "/home"; }

  private:
    std::string root_;
};

// Built on first use, shared by every benchmark, and removed when the program exits.
BenchHome& benchHome() {
    static BenchHome home;
    return home;
}

ToolTable tools(bool withRipgrep) {
    ToolTable t = linuxToolTable();
    // Clearing the ripgrep entry makes the table look like one from a machine without ripgrep.
    if (!withRipgrep) t.ripgrep = {};
    return t;
}

// A connection that records what the agent sends and never receives anything.
class RecordingSocket final : public WebSocketClient {
  public:
    explicit RecordingSocket(std::string* last) : last_(last) {}
    void start() override {}
    // Keeps only the latest text and reports success at once, so the agent's sends never wait.
    void sendText(std::string text, Completion done) override {
        *last_ = std::move(text);
        done(std::nullopt);
    }
    // Never calls back, so the agent gets only what handleMessage feeds it.
    void receive(std::function<void(ReceiveOutcome)>) override {}
    void ping(Completion) override {}
    void close(std::uint16_t) override {}

  private:
    std::string* last_;
};

// A paired agent on the simulated desktop whose file actions work in the bench home.
class Agent {
  public:
    explicit Agent(bool withRipgrep) {
        // isPaired and serverUrl in the simulated defaults let the manager start as paired. Its
        // connection comes from the factory below, so the port-9 URL is not used to open a real
        // socket.
        desktop_.defaults->values.set("isPaired", true);
        desktop_.defaults->values.set("serverUrl", "ws://127.0.0.1:9/bridge");
        BridgeManager::Options options;
        options.platform = desktop_.platform(tools(withRipgrep));
        auto files = std::make_shared<FileBridge>(benchHome().home(), tools(withRipgrep), nullptr);
        FileBridge::addActions(options.handlers, files);
        options.webSockets = [this](const WebSocketUrl&) {
            return std::make_unique<RecordingSocket>(&last_);
        };
        manager_ = std::make_unique<BridgeManager>(loop_, std::move(options));
        // Runs the handlers that became ready during construction, before the first request.
        loop_.poll();
    }

    // Feeds one request and runs the main loop until its response has gone out.
    const std::string& request(const std::string& text) {
        // Cleared so that the loop below waits for this request's response, not an earlier one.
        last_.clear();
        manager_->handleMessage(text);
        while (last_.find("\"response\"") == std::string::npos) loop_.run_one();
        return last_;
    }

  private:
    boost::asio::io_context loop_;
    sim::SimDesktop desktop_;
    std::string last_;
    std::unique_ptr<BridgeManager> manager_;
};

// The same envelope a server sends: type "request", id "bench", the action name and its params.
std::string requestText(std::string_view action, DynamicMap params) {
    return *encodeJson(DynamicMap{{"type", "request"},
                                  {"id", "bench"},
                                  {"action", DynamicValue(action)},
                                  {"params", DynamicValue(std::move(params))}});
}

void runAgent(benchmark::State& state, bool withRipgrep, std::string_view action,
              DynamicMap params) {
    Agent agent(withRipgrep);
    const std::string text = requestText(action, std::move(params));
    // The first request is a warm-up and a check. If the response holds "error", the benchmark is
    // skipped with the response text as its message.
    if (agent.request(text).find("\"error\"") != std::string::npos) {
        state.SkipWithError(agent.request(text).c_str());
        return;
    }
    // Each iteration is a full round trip: parse, dispatch, handler, encode and send.
    for (auto _ : state) benchmark::DoNotOptimize(agent.request(text).size());
}

void runHandler(benchmark::State& state, bool withRipgrep, std::string_view action,
                DynamicMap params) {
    auto files = std::make_shared<FileBridge>(benchHome().home(), tools(withRipgrep), nullptr);
    ActionRegistry handlers;
    FileBridge::addActions(handlers, files);
    // The handler is looked up by the action's id in a registry filled the same way as the
    // agent's. It is then called with ready params, with no JSON and no main loop.
    const auto& handler = *handlers.find(findAction(action)->id);
    const ActionParams p(std::move(params));
    for (auto _ : state) benchmark::DoNotOptimize(handler(p));
}

void runTool(benchmark::State& state, const std::string& path, std::vector<std::string> args) {
    SpawnOptions options;
    options.path = path;
    options.args = std::move(args);
    // The tool runs in the home, so the relative "tree" resolves there, as it does for the
    // handlers.
    options.workingDirectory = benchHome().home();
    for (auto _ : state) {
        auto run = runCaptured(options);
        benchmark::DoNotOptimize(run.ok());
    }
}

// "~/big.txt" names the file through the home, while "tree" is relative to it.
const DynamicMap kRead{{"path", "~/big.txt"}};
const DynamicMap kGrep{{"pattern", "needle"}, {"path", "tree"}};
const DynamicMap kGlob{{"pattern", "*.txt"}, {"path", "tree"}};

void ReadAgent(benchmark::State& s) {
    runAgent(s, true, "files.read", kRead);
}
void ReadHandler(benchmark::State& s) {
    runHandler(s, true, "files.read", kRead);
}
void ReadRaw(benchmark::State& s) {
    const std::string path = benchHome().home() + "/big.txt";
    for (auto _ : s) {
        std::ifstream in(path, std::ios::binary);
        // The string is sized to the file, then filled by one read.
        std::string content(fs::file_size(path), '\0');
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        benchmark::DoNotOptimize(content.data());
    }
}

void GrepAgentRipgrep(benchmark::State& s) {
    runAgent(s, true, "files.grep", kGrep);
}
void GrepHandlerRipgrep(benchmark::State& s) {
    runHandler(s, true, "files.grep", kGrep);
}
void GrepRawRipgrep(benchmark::State& s) {
    // These are the arguments grepArguments builds for the handler, so the raw ripgrep run
    // searches the same way.
    runTool(s, tools(true).ripgrep.path,
            grepArguments(GrepTool::Ripgrep, "needle", "tree", 0, nullptr));
}
void GrepAgentGrep(benchmark::State& s) {
    runAgent(s, false, "files.grep", kGrep);
}
void GrepRawGrep(benchmark::State& s) {
    runTool(s, tools(false).grep.path, grepArguments(GrepTool::Grep, "needle", "tree", 0, nullptr));
}

void GlobAgent(benchmark::State& s) {
    runAgent(s, true, "files.glob", kGlob);
}
void GlobHandler(benchmark::State& s) {
    runHandler(s, true, "files.glob", kGlob);
}
void GlobRaw(benchmark::State& s) {
    // find with the arguments globArguments builds for "*.txt" under "tree".
    runTool(s, tools(true).find.path, globArguments("*.txt", "tree"));
}

// Reads are reported in microseconds and tree searches in milliseconds.
BENCHMARK(ReadAgent)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadHandler)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(GrepAgentRipgrep)->Unit(benchmark::kMillisecond);
BENCHMARK(GrepHandlerRipgrep)->Unit(benchmark::kMillisecond);
BENCHMARK(GrepRawRipgrep)->Unit(benchmark::kMillisecond);
BENCHMARK(GrepAgentGrep)->Unit(benchmark::kMillisecond);
BENCHMARK(GrepRawGrep)->Unit(benchmark::kMillisecond);
BENCHMARK(GlobAgent)->Unit(benchmark::kMillisecond);
BENCHMARK(GlobHandler)->Unit(benchmark::kMillisecond);
BENCHMARK(GlobRaw)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daridu

BENCHMARK_MAIN();
