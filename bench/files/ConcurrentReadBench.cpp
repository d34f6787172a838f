// Memory of "files.read" on a large file: eight reads at once of a 1 GiB text file, as windows
// near its start and as whole reads (refused for their size once the text is checked). Each
// benchmark reports the process's peak resident memory; run one at a time
// (--benchmark_filter=...) so that each peak is its own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "actions/files/FileBridge.hpp"
#include "actions/files/FileText.hpp"
#include "platform/linux/LinuxPlatform.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileSize = std::size_t{1} << 30;
constexpr int kReaders = 8;

// A home holding one 1 GiB text file of 100-byte lines, written for real (not sparse).
class LargeFileHome {
  public:
    LargeFileHome() {
        std::string pattern = (fs::temp_directory_path() / "daridu-bench-large-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        home_ = fs::canonical(pattern).string();
        std::string line(99, 'x');
        line.push_back('\n');
        std::string block;
        for (int i = 0; i < 10000; ++i) block += line;
        std::ofstream out(file(), std::ios::binary);
        for (std::size_t written = 0; written < kFileSize; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ~LargeFileHome() {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    const std::string& home() const { return home_; }
    std::string file() const { return home_ + "/large.txt"; }

  private:
    std::string home_;
};

LargeFileHome& largeHome() {
    static LargeFileHome home;
    return home;
}

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Eight concurrent reads with `params`, each on its own thread, as the worker pool runs them.
void readConcurrently(benchmark::State& state, DynamicMap params) {
    const auto& home = largeHome();
    FileBridge files(home.home(), linuxToolTable(), nullptr);
    params.set("path", DynamicValue(home.file()));
    const ActionParams request(std::move(params));
    for (auto _ : state) {
        std::vector<std::jthread> readers;
        for (int i = 0; i < kReaders; ++i)
            readers.emplace_back([&] { benchmark::DoNotOptimize(files.readFile(request)); });
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kReaders *
                            static_cast<std::int64_t>(kFileSize));
}

void WindowReadsOfALargeFile(benchmark::State& state) {
    readConcurrently(state, DynamicMap{{"offset", 1000}, {"limit", 100}});
}
void WholeReadsOfALargeFile(benchmark::State& state) {
    readConcurrently(state, DynamicMap{});
}

// For comparison: one read the way a file was read before, whole into memory and then split
// into lines (eight at once would need some 10 GiB).
void OneReadHoldingTheWholeFile(benchmark::State& state) {
    const auto& home = largeHome();
    for (auto _ : state) {
        auto text = readWholeFile(home.file());
        const auto lines = splitLines(*text);
        benchmark::DoNotOptimize(numberedLines(lines, 1000, 1100));
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

BENCHMARK(WindowReadsOfALargeFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(WholeReadsOfALargeFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(OneReadHoldingTheWholeFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace daridu
