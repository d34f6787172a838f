// daridu_load_bench: runs the built daridu-agent as a child process with throwaway folders,
// pairs it over one WebSocket connection, and measures it: start-up (process start to its first
// message), requests per second with a window of requests in flight, latency at a fixed rate,
// and resident memory idle and at its peak. Two kinds of request: one refused at the gate (no
// handler runs) and one that runs a cheap handler.
//   daridu_load_bench [--agent PATH] [--seconds S] [--window W] [--rate R] [--startups N]
//                     [--mappings]   (where the agent's resident memory is, by mapping)

#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LoadDriver.hpp"
#include "ProcessFigures.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "tools/service/AgentFolders.hpp"
#include "tools/service/WebSocketServer.hpp"

namespace daridu::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string agent = DARIDU_AGENT_PATH;
    double seconds = 5;
    // window is the number of requests windowed runs keep in flight; rate is the requests per
    // second of paced runs.
    std::size_t window = 64;
    double rate = 1000;
    int startups = 5;
    // Set by --mappings, the only option that takes no value.
    bool showMappings = false;
};

// Its expected text is checked by LoadDriver::onText; a response lacking it counts as unexpected
// and makes run return 1.
const RequestKind kGated{"gated (files.write, Unrestricted Mode off)", "files.write",
                         R"({"path":"~/bench.txt","content":"x"})", "requires Unrestricted Mode"};
const RequestKind kHandler{"handler (system.keep_awake enable=false)", "system.keep_awake",
                           R"({"enable":false})", R"("status":"normal")"};

// The agent under test and the service end of its connection.
class Rig {
  public:
    explicit Rig(const std::string& agentPath) : agentPath_(agentPath) {
        service::WebSocketServer::Events events;
        events.text = [this](std::size_t id, std::string_view text) {
            // The first frame after startAgent resets firstMessage_ marks start-up. It records the
            // connection id and time and is not passed to onText. Only when answerPairing_ is set
            // does a "paired" reply go back; without it the agent stays pairing.
            if (!firstMessage_) {
                firstMessage_ = Clock::now();
                connection_ = id;
                if (answerPairing_)
                    server_->send(id,
                                  R"({"type":"paired","userId":"bench","token":"bench-token"})");
                return;
            }
            if (onText) onText(text);
        };
        // The server is created before the settings are written, because the settings carry its
        // url().
        server_.emplace(loop, std::move(events), service::WebSocketServer::Options{});
        folders_.writeSettings(R"({"serverUrl":")" + server_->url() + R"("})");
    }

    // Starts `daridu-agent pair` and waits for its first message; its start-up time.
    std::optional<Clock::duration> startAgent(bool answerPairing) {
        // Both are set before spawning, since the text handler reads them as soon as the loop
        // runs.
        answerPairing_ = answerPairing;
        firstMessage_.reset();
        SpawnOptions options;
        options.path = agentPath_;
        options.args = {"pair"};
        options.setEnvironment = folders_.environment("");
        options.stdoutMode = Stdio::Null;
        options.stderrMode = Stdio::Inherit;
        // The clock starts before the spawn, so creating the process counts toward start-up.
        const auto started = Clock::now();
        auto spawned = ChildProcess::spawn(options);
        if (!spawned) {
            std::fprintf(stderr, "cannot start %s: %s\n", agentPath_.c_str(),
                         spawned.error().description.c_str());
            return std::nullopt;
        }
        agent_.emplace(std::move(*spawned));
        const auto deadline = started + std::chrono::seconds(20);
        while (!firstMessage_ && Clock::now() < deadline) {
            loop.restart();
            // Short waits let the loop return soon after the first message sets firstMessage_.
            loop.run_one_for(std::chrono::milliseconds(50));
        }
        // After 20 s with no message this gives nullopt, but the child stays in agent_, so
        // stopAgent still terminates it.
        if (!firstMessage_) return std::nullopt;
        return *firstMessage_ - started;
    }

    void stopAgent() {
        if (agent_) agent_->terminate(std::chrono::seconds(5));
        agent_.reset();
        // Let the server notice the end of the connection.
        loop.restart();
        loop.run_for(std::chrono::milliseconds(50));
    }

    void idle(std::chrono::milliseconds time) {
        loop.restart();
        loop.run_for(time);
    }

    // Dereferences agent_, so it needs an agent started by startAgent and not yet stopped.
    pid_t pid() const { return agent_->pid(); }
    service::WebSocketServer& server() { return *server_; }
    std::size_t connection() const { return connection_; }

    boost::asio::io_context loop;
    std::function<void(std::string_view)> onText;

  private:
    std::string agentPath_;
    service::AgentFolders folders_;
    std::optional<service::WebSocketServer> server_;
    std::optional<ChildProcess> agent_;
    std::optional<Clock::time_point> firstMessage_;
    std::size_t connection_ = 0;
    bool answerPairing_ = false;
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void print(const RunFigures& f) {
    std::printf(
        "%-58s %8zu req %9.0f req/s  p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  "
        "agent CPU %5.1f us/req%s\n",
        f.label.c_str(), f.requests, f.perSecond, ms(f.p50), ms(f.p99), ms(f.max),
        f.agentCpuPerRequestUs,
        f.unexpected ? ("  UNEXPECTED " + std::to_string(f.unexpected)).c_str() : "");
}

std::string loadAverage() {
    double load[3] = {};
    if (::getloadavg(load, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

// What a wss:// agent pays on top, at its first connection: a TLS client context with the
// system's trust store, as the agent makes it, measured in this process.
void printTlsCost() {
    // Memory is read from this process before and after creating the context, so the difference is
    // what the context and its trust store added. ec is not checked, so a failed load still prints
    // a figure.
    const auto before = memoryOf(::getpid());
    const auto start = Clock::now();
    boost::asio::ssl::context context(boost::asio::ssl::context::tls_client);
    boost::system::error_code ec;
    context.set_default_verify_paths(ec);
    const auto took = Clock::now() - start;
    const auto after = memoryOf(::getpid());
    if (before && after)
        std::printf(
            "a wss:// agent adds at its first connection: TLS context with the trust store "
            "%.1f ms, %.1f MB resident\n",
            ms(took), static_cast<double>(after->rssKiB - before->rssKiB) / 1024.0);
}

// The order is: start-up runs, then one paired agent for idle memory, the load runs, idle memory
// again, and the TLS cost.
int run(const Settings& s) {
    std::printf("load average before: %s\n", loadAverage().c_str());
    Rig rig(s.agent);

    std::vector<double> startups;
    // These agents never get "paired", so each stays pairing; each is stopped before its result is
    // checked, so a failed start does not leave a process running.
    for (int i = 0; i < s.startups; ++i) {
        const auto took = rig.startAgent(false);
        rig.stopAgent();
        if (!took) return std::fprintf(stderr, "the agent sent nothing\n"), 1;
        startups.push_back(ms(*took));
    }
    // Sorted so front, middle and back give min, median and max; with 5 runs the median is index
    // 2.
    std::sort(startups.begin(), startups.end());
    std::printf(
        "start-up (process start to first message), %d runs: min %.1f ms, median %.1f ms, "
        "max %.1f ms\n",
        s.startups, startups.front(), startups[startups.size() / 2], startups.back());

    if (!rig.startAgent(true)) return std::fprintf(stderr, "the agent sent nothing\n"), 1;
    // A second idle after pairing, before memory is read.
    rig.idle(std::chrono::seconds(1));
    const auto idleBefore = memoryOf(rig.pid());
    if (s.showMappings) {
        std::printf("agent resident memory by mapping, idle after pairing (KiB):\n");
        for (const auto& [name, kib] : residentByMapping(rig.pid()))
            if (kib >= 64) std::printf("  %6ld  %s\n", kib, name.c_str());
    }

    // The driver shares rig.loop and the server, so its runUntil also runs the rig's text handler,
    // which forwards every frame after the first to driver.onText.
    LoadDriver driver(rig.loop, rig.server(), rig.connection(), rig.pid());
    rig.onText = [&](std::string_view text) { driver.onText(text); };
    const auto duration = std::chrono::milliseconds(static_cast<long>(s.seconds * 1000));
    // A short windowed run first, so the timed runs do not include the first requests' costs; its
    // figures are discarded.
    driver.windowed(kGated, s.window, std::chrono::milliseconds(500));  // warm-up, not shown
    std::vector<RunFigures> runs;
    runs.push_back(driver.windowed(kGated, s.window, duration));
    runs.push_back(driver.windowed(kHandler, s.window, duration));
    // A paced run sends rate × seconds requests, so the defaults give 1000/s × 5 s = 5000 per
    // paced run.
    runs.push_back(driver.paced(kGated, s.rate, duration));
    runs.push_back(driver.paced(kHandler, s.rate, duration));
    for (const auto& r : runs) print(r);

    // The after-runs RSS is read after 2 idle seconds; peakKiB (VmHWM) covers the agent's whole
    // life, the load runs included.
    rig.idle(std::chrono::seconds(2));
    const auto idleAfter = memoryOf(rig.pid());
    if (idleBefore && idleAfter)
        std::printf(
            "agent RSS: idle %.1f MB after pairing (%.1f MB anonymous, %.1f MB files), "
            "idle %.1f MB after the runs, peak %.1f MB\n",
            idleBefore->rssKiB / 1024.0, idleBefore->anonKiB / 1024.0, idleBefore->fileKiB / 1024.0,
            idleAfter->rssKiB / 1024.0, idleAfter->peakKiB / 1024.0);
    // Measured in this process, with no agent involved.
    printTlsCost();
    rig.stopAgent();
    std::printf("load average after: %s\n", loadAverage().c_str());
    // Exit status 1 when any run saw an unexpected or unanswered response.
    for (const auto& r : runs)
        if (r.unexpected) return 1;
    return 0;
}

}  // namespace
}  // namespace daridu::bench

int main(int argc, char** argv) {
    daridu::bench::Settings s;
    // Options come as name and value pairs, so i steps by 2.
    for (int i = 1; i < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (arg == "--mappings") {
            s.showMappings = true;
            // --mappings has no value, so decrementing i turns the loop's step of 2 into 1.
            --i;
            continue;
        }
        if (i + 1 >= argc) return std::fprintf(stderr, "missing value after %s\n", argv[i]), 2;
        const char* value = argv[i + 1];
        if (arg == "--agent")
            s.agent = value;
        else if (arg == "--seconds")
            s.seconds = std::atof(value);
        else if (arg == "--window")
            s.window = static_cast<std::size_t>(std::atol(value));
        else if (arg == "--rate")
            s.rate = std::atof(value);
        else if (arg == "--startups")
            s.startups = std::atoi(value);
        else
            return std::fprintf(stderr, "unknown option %s\n", argv[i]), 2;
    }
    return daridu::bench::run(s);
}
