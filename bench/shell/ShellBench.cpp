// What the agent adds to a one-shot shell command (request in, response out, compared with the
// shell's own start and exit), and how fast a session's output streams through it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/ActionFamilies.hpp"
#include "actions/shell/ShellBridge.hpp"
#include "core/BridgeManager.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu {
namespace {

// A connection that is always open: requests are handed to the manager directly and responses
// are only counted.
class LoopbackWebSocket final : public WebSocketClient {
  public:
    explicit LoopbackWebSocket(int* responses) : responses_(responses) {}
    void start() override {}
    void sendText(std::string text, Completion done) override {
        if (text.find("\"response\"") != std::string::npos) ++*responses_;
        done(std::nullopt);
    }
    void receive(std::function<void(ReceiveOutcome)>) override {}
    void ping(Completion) override {}
    void close(std::uint16_t) override {}

  private:
    int* responses_;
};

const ToolCommand kShell{"/bin/sh", {"-c"}};

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home ? home : std::filesystem::temp_directory_path().string();
}

// The shell's own part: start "/bin/sh -c true" with both pipes and wait for it.
void BM_ShellStartAndExit(benchmark::State& state) {
    SpawnOptions spawn;
    spawn.path = kShell.path;
    spawn.args = {"-c", "true"};
    for (auto _ : state) benchmark::DoNotOptimize(runCaptured(spawn));
}
BENCHMARK(BM_ShellStartAndExit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole road of a "shell.run" request through the manager on the simulated desktop. Each
// iteration also starts the shell alone, right before, and the counter "overhead_us" is the
// median of the paired differences: what the agent adds, with the machine's load mostly
// cancelled out.
void BM_ShellRunRequestToResponse(benchmark::State& state) {
    boost::asio::io_context loop;
    sim::SimDesktop desktop;
    desktop.defaults->values.set("isPaired", true);
    desktop.defaults->values.set("unrestrictedMode", true);
    int responses = 0;
    BridgeManager::Options options;
    options.platform = desktop.platform(ToolTable{{}, kShell});
    options.platform.homeDirectory = homeDirectory();
    options.handlers = makeActionHandlers(options.platform, options.timings);
    options.webSockets = [&](const WebSocketUrl&) {
        return std::make_unique<LoopbackWebSocket>(&responses);
    };
    BridgeManager manager(loop, std::move(options));
    const std::string request =
        R"({"type":"request","id":"r1","action":"shell.run","params":{"command":"true"}})";
    SpawnOptions alone;
    alone.path = kShell.path;
    alone.args = {"-c", "true"};
    using Clock = std::chrono::steady_clock;
    std::vector<double> differences;
    for (auto _ : state) {
        state.PauseTiming();
        const auto shellStart = Clock::now();
        benchmark::DoNotOptimize(runCaptured(alone));
        const auto shellTime = Clock::now() - shellStart;
        state.ResumeTiming();

        const auto requestStart = Clock::now();
        const int before = responses;
        manager.handleMessage(request);
        while (responses == before) loop.run_one();
        const auto requestTime = Clock::now() - requestStart;
        differences.push_back(
            std::chrono::duration<double, std::micro>(requestTime - shellTime).count());
    }
    std::sort(differences.begin(), differences.end());
    if (!differences.empty()) state.counters["overhead_us"] = differences[differences.size() / 2];
}
BENCHMARK(BM_ShellRunRequestToResponse)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A session whose program writes 10 MB; read continuously until both streams have ended.
void BM_SessionStream10MB(benchmark::State& state) {
    constexpr std::int64_t kBytes = 10 * 1024 * 1024;
    Timings timings;
    timings.sessionStartWait = std::chrono::milliseconds(0);
    ShellBridge bridge(kShell, homeDirectory(), timings);
    const DynamicArray args{"-c", "head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x"};
    for (auto _ : state) {
        bridge.sessionStart({{"name", "stream"}, {"command", "/bin/sh"}, {"args", args}});
        auto session = bridge.session("stream");
        std::size_t delivered = 0;
        while (!session->waitForOutput(SIZE_MAX, std::chrono::milliseconds(0))) {
            session->waitForOutput(1, std::chrono::milliseconds(5));
            delivered += session->readOutput(std::chrono::milliseconds(0)).first.size();
        }
        delivered += session->readOutput(std::chrono::milliseconds(0)).first.size();
        benchmark::DoNotOptimize(delivered);
        bridge.sessionEnd({{"name", "stream"}});
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_SessionStream10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The producer alone, its output drained and dropped: the floor for the session figure.
void BM_Stream10MBAlone(benchmark::State& state) {
    constexpr std::int64_t kBytes = 10 * 1024 * 1024;
    SpawnOptions spawn;
    spawn.path = kShell.path;
    spawn.args = {"-c", "head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\0' x"};
    CaptureOptions capture;
    capture.captureLimit = 0;
    for (auto _ : state) benchmark::DoNotOptimize(runCaptured(spawn, capture));
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Stream10MBAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace daridu

BENCHMARK_MAIN();
