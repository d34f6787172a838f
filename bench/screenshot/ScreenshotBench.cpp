// The screenshot pipeline on captures of the simulated screen: scaling to at most 1920 pixels
// (pixman), JPEG at quality 70 (TurboJPEG), and the whole action with Base64 and the answer map.
// Each repetition is one run; p50 and p99 are over the repetitions.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "actions/automation/ScreenshotPipeline.hpp"
#include "actions/automation/SystemBridge.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu {
namespace {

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

// One simulated desktop per size, made once.
sim::SimScreen& screenOf(int width, int height) {
    static std::vector<std::unique_ptr<sim::SimScreen>> screens;
    for (auto& s : screens)
        if (s->captureDesktop()->width == width && s->captureDesktop()->height == height) return *s;
    screens.push_back(std::make_unique<sim::SimScreen>());
    screens.back()->showDesktop(width, height, 2);
    return *screens.back();
}

// Capture (sim) + scale + encode at quality 70: the figure the goals are set for.
void BM_ScaleEncode(benchmark::State& state) {
    auto& screen = screenOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto image = screen.captureDesktop();
        const auto bitmap =
            screenshot::scaleImage(*image, screenshot::targetSize(image->width, image->height));
        const auto jpeg = screenshot::encodeJpeg(*bitmap, screenshot::kQuality);
        bytes = jpeg->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

void BM_Scale(benchmark::State& state) {
    auto& screen = screenOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto image = screen.captureDesktop();
    for (auto _ : state) {
        auto bitmap =
            screenshot::scaleImage(*image, screenshot::targetSize(image->width, image->height));
        benchmark::DoNotOptimize(bitmap);
    }
}

void BM_Encode(benchmark::State& state) {
    auto& screen = screenOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto image = screen.captureDesktop();
    const auto bitmap =
        screenshot::scaleImage(*image, screenshot::targetSize(image->width, image->height));
    for (auto _ : state) {
        auto jpeg = screenshot::encodeJpeg(*bitmap, screenshot::kQuality);
        benchmark::DoNotOptimize(jpeg);
    }
}

// The whole "system.screenshot" action: capture, scale, encode, Base64, answer map.
void BM_ScreenshotAction(benchmark::State& state) {
    sim::SimDesktop desktop;
    desktop.screen = std::shared_ptr<sim::SimScreen>(
        &screenOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
        [](sim::SimScreen*) {});
    SystemBridge system(desktop.platform(),
                        std::make_shared<ScriptRunner>(desktop.scriptEngine, Timings{}));
    for (auto _ : state) {
        auto result = system.screenshot({});
        benchmark::DoNotOptimize(result);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})
        ->Args({5120, 2880})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(100)
        ->ComputeStatistics("p50", p50)
        ->ComputeStatistics("p99", p99)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_ScaleEncode)->Apply(sizes);
BENCHMARK(BM_Scale)->Apply(sizes);
BENCHMARK(BM_Encode)->Apply(sizes);
BENCHMARK(BM_ScreenshotAction)->Apply(sizes);

}  // namespace
}  // namespace daridu

BENCHMARK_MAIN();
