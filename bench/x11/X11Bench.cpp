// The X11 backend on a private Xvfb of 1920x1080 at 24 bits: the screenshot end to end
// (capture + scale + encode + Base64, the answer map) and capture alone, through shared memory
// and through GetImage, against the bare GetImage request with no conversion; and typing at
// the family's pacing (20 ms after each character) against its floor of 50 characters per
// second. Each repetition is one run; p50 and p99 are over the repetitions.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "actions/KeyTyping.hpp"
#include "actions/automation/ScreenshotPipeline.hpp"
#include "base/Text.hpp"
#include "platform/linux/x11/X11EventPoster.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "platform/posix/ChildProcess.hpp"

namespace daridu {
namespace {

using x11::X11ScreenCapture;
using x11::XcbConnection;

double percentile(const std::vector<double>& runs, double p) {
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * sorted.size())) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}
double p50(const std::vector<double>& runs) {
    return percentile(runs, 0.50);
}
double p99(const std::vector<double>& runs) {
    return percentile(runs, 0.99);
}

// One Xvfb for the whole program, on a display number of its own.
struct Server {
    std::optional<ChildProcess> process;
    std::shared_ptr<XcbConnection> connection;
    std::string display;

    Server() {
        for (int number = 180; number < 200 && !connection; ++number) {
            display = ":" + std::to_string(number);
            if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0)
                continue;
            SpawnOptions options;
            options.path = "/usr/bin/Xvfb";
            options.args = {display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
            options.stdoutMode = Stdio::Null;
            options.stderrMode = Stdio::Null;
            auto child = ChildProcess::spawn(options);
            if (!child) continue;
            process.emplace(std::move(*child));
            for (int i = 0; i < 100 && !connection; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (auto c = XcbConnection::open(display)) connection = *c;
            }
        }
    }
};

Server& server() {
    static Server s;
    return s;
}

void BM_ScreenshotEndToEnd(benchmark::State& state) {
    X11ScreenCapture capture(server().connection);
    for (auto _ : state) {
        const auto image = capture.captureDesktop();
        auto answer = screenshot::answer(*image, capture.mainScreen());
        benchmark::DoNotOptimize(answer);
    }
}

void BM_CaptureShared(benchmark::State& state) {
    X11ScreenCapture capture(server().connection);
    for (auto _ : state) benchmark::DoNotOptimize(capture.captureDesktop());
    state.counters["shm"] = capture.usedSharedMemory();
}

void BM_CaptureGetImage(benchmark::State& state) {
    X11ScreenCapture capture(server().connection, X11ScreenCapture::Method::GetImageOnly);
    for (auto _ : state) benchmark::DoNotOptimize(capture.captureDesktop());
}

// The bare request: the server's copy and the transfer, nothing converted.
void BM_RawGetImage(benchmark::State& state) {
    auto& s = server();
    xcb_connection_t* c = s.connection->get();
    std::size_t bytes = 0;
    for (auto _ : state) {
        x11::XcbPtr<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.connection->root(), 0,
                                              0, 1920, 1080, ~0u),
                                nullptr));
        bytes = reply ? static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) : 0;
        benchmark::DoNotOptimize(reply);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Characters per second typing 50 characters, half of them outside the layout, at the
// family's pacing.
void BM_TypingAtPacing(benchmark::State& state) {
    auto poster = x11::X11EventPoster::make(server().connection, {});
    SteadyClock clock;
    const std::string text = "héllo ✓ 日本 Привет 😀 abc défg 12345 Ελλάδα xyz ✓✓ ok";
    const auto characters = static_cast<double>(characterCount(text));
    for (auto _ : state) {
        RequestTime time(clock, std::chrono::seconds(60), {});
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            typeCharacters(**poster, time, text, std::chrono::milliseconds(20)));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.counters["chars_per_second"] = characters / took.count();
    }
}

void repeated(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(50)
        ->ComputeStatistics("p50", p50)
        ->ComputeStatistics("p99", p99)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ScreenshotEndToEnd)->Apply(repeated);
BENCHMARK(BM_CaptureShared)->Apply(repeated);
BENCHMARK(BM_CaptureGetImage)->Apply(repeated);
BENCHMARK(BM_RawGetImage)->Apply(repeated);
BENCHMARK(BM_TypingAtPacing)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace daridu

BENCHMARK_MAIN();
