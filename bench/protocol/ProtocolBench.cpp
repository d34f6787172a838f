// How long the main loop spends decoding one received frame, up to the largest frame the
// connection accepts (16 MiB), shaped the ways a hostile service could shape it: a million
// parameters, a million top-level members, one key repeated a million times, a long string.
// And what encoding a large response costs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/Protocol.hpp"
#include "core/WebSocketClient.hpp"

namespace daridu {
namespace {

constexpr std::size_t kLargestFrame = kLargestMessage;

// `count` members "kXXXXXX":N, distinct unless `repeated`; 16 bytes each at most.
std::string members(std::int64_t count, bool repeated) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 16);
    char member[32];
    for (std::int64_t i = 0; i < count; ++i) {
        const int n = std::snprintf(member, sizeof member, "%s\"k%06llx\":%lld", i == 0 ? "" : ",",
                                    static_cast<unsigned long long>(repeated ? 0 : i),
                                    static_cast<long long>(i % 100000));
        text.append(member, static_cast<std::size_t>(n));
    }
    return text;
}

void decodeFrame(benchmark::State& state, const std::string& frame) {
    if (frame.size() > kLargestFrame) {
        state.SkipWithError("frame larger than the connection accepts");
        return;
    }
    for (auto _ : state) {
        auto message = protocol::decode(frame);
        benchmark::DoNotOptimize(message);
    }
    state.counters["frame_MiB"] = static_cast<double>(frame.size()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}

void BM_DecodeRequestWithManyParams(benchmark::State& state) {
    decodeFrame(state, R"({"type":"request","id":"r1","action":"files.read","params":{)" +
                           members(state.range(0), false) + "}}");
}
BENCHMARK(BM_DecodeRequestWithManyParams)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Arg(160000)
    ->Unit(benchmark::kMillisecond);

void BM_DecodeManyTopLevelMembers(benchmark::State& state) {
    decodeFrame(state, R"({"type":"request","id":"r1","action":"files.read",)" +
                           members(state.range(0), false) + "}");
}
BENCHMARK(BM_DecodeManyTopLevelMembers)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DecodeOneKeyRepeated(benchmark::State& state) {
    decodeFrame(state, R"({"type":"request","id":"r1","action":"files.read","params":{)" +
                           members(state.range(0), true) + "}}");
}
BENCHMARK(BM_DecodeOneKeyRepeated)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DecodeOneLongString(benchmark::State& state) {
    decodeFrame(state,
                R"({"type":"request","id":"r1","action":"files.write","params":{"content":")" +
                    std::string(kLargestFrame - 200, 'x') + "\"}}");
}
BENCHMARK(BM_DecodeOneLongString)->Unit(benchmark::kMillisecond);

// A screenshot-sized answer (2 MB of base64 text) from result to frame text.
void BM_EncodeLargeResponse(benchmark::State& state) {
    const std::string image(2 * 1000 * 1000, 'A');
    for (auto _ : state) {
        state.PauseTiming();
        DynamicMap data;
        data.set("image", DynamicValue(image));  // the handler's own result
        state.ResumeTiming();
        auto text = protocol::encode(protocol::response("r1", std::move(data)));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}
BENCHMARK(BM_EncodeLargeResponse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daridu

BENCHMARK_MAIN();
