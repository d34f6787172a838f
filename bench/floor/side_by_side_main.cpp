// daridu_floor_bench: the built daridu-agent and the transport's floor (daridu_floor, a minimal
// Beast client answering canned replies of the same size) side by side in one run, on one
// service. For each kind of request, with 1 and with 16 in flight: p50, p99, requests per second
// and CPU per request of both, and the agent's ratio to the floor. The runs alternate between
// the two so that a change of the machine's load hits both alike. Also the agent's start-up
// (process start to its first message) and its resident memory while pairing and once paired.
//   daridu_floor_bench [--agent PATH] [--floor PATH] [--seconds S] [--startups N] [--only TEXT]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "load/LoadDriver.hpp"
#include "load/ProcessFigures.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "tools/service/AgentFolders.hpp"
#include "tools/service/WebSocketServer.hpp"

namespace daridu::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string agent = DARIDU_AGENT_PATH;
    std::string floor = DARIDU_FLOOR_PATH;
    double seconds = 2;
    int startups = 5;
    std::string only;  // run only the kinds whose label holds this text
};

std::vector<RequestKind> kinds() {
    return {
        {"gated refusal (files.write)", "files.write", R"({"path":"~/bench.txt","content":"x"})",
         "requires Unrestricted Mode"},
        {"trivial handler (system.keep_awake)", "system.keep_awake", R"({"enable":false})",
         R"("status":"normal")"},
        {"200 KB read (files.read whole)", "files.read", R"({"path":"~/read200k.txt"})",
         R"("total_lines")"},
        {"100-line window (files.read)", "files.read",
         R"({"path":"~/read200k.txt","offset":1000,"limit":100})", R"("from_line":1001)"},
        {"1,000-entry listing (files.list)", "files.list", R"({"path":"~/list1000"})",
         R"("count":50)"},
        {"2 MB Base64 payload (files.read window)", "files.read",
         R"({"path":"~/payload.b64","offset":0,"limit":1})", R"("to_line":1)"},
    };
}

// The files the requests read, in the agent's home folder: source-like text with quotes, tabs,
// backslashes and some non-ASCII letters (what the writer has to escape), a folder of 1,000
// entries, and one line of 2 MiB of Base64 (a screenshot's shape).
void makeFixtures(const std::string& home) {
    {
        std::ofstream text(home + "/read200k.txt");
        std::size_t size = 0;
        for (int i = 0; size + 100 <= 204'800; ++i) {
            std::string line = "\tif (value_" + std::to_string(i) +
                               " == \"naïve café\") { path = \"C:\\\\dir\\\\file\"; }  // ok";
            line.resize(79, ' ');
            line += '\n';
            size += line.size();
            text << line;
        }
    }
    std::filesystem::create_directories(home + "/list1000");
    for (int i = 0; i < 1000; ++i)
        std::ofstream(home + "/list1000/entry-" + std::to_string(i) + ".txt") << i;
    std::ofstream payload(home + "/payload.b64");
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string line(2 * 1024 * 1024, 'A');
    unsigned state = 1;
    for (char& c : line) {
        state = state * 1103515245u + 12345u;
        c = kAlphabet[(state >> 16) % 64];
    }
    payload << line;
}

std::string requestText(const RequestKind& kind, std::string_view id) {
    return R"({"type":"request","id":")" + std::string(id) + R"(","action":")" + kind.action +
           R"(","params":)" + kind.paramsJson + "}";
}

// What the floor looks a request up by: its text from the action on.
std::string replyKey(const RequestKind& kind) {
    const std::string text = requestText(kind, "0");
    return text.substr(text.find(R"("action":)"));
}

// One peer (the agent or the floor): its process and its connection.
struct Peer {
    std::optional<ChildProcess> process;
    std::optional<std::size_t> connection;
    std::optional<Clock::time_point> firstMessage;
    std::function<void(std::string_view)> onText;
};

class Rig {
  public:
    Rig() {
        service::WebSocketServer::Events events;
        events.text = [this](std::size_t id, std::string_view text) { route(id, text); };
        server_.emplace(loop, std::move(events), service::WebSocketServer::Options{});
        folders_.writeSettings(R"({"serverUrl":")" + server_->url() + R"("})");
    }

    // Starts the program and waits for its first message (answered "paired" when asked).
    bool start(Peer& peer, const std::string& path, std::vector<std::string> args,
               bool answerPairing) {
        peer = Peer{};
        answering_ = answerPairing;
        starting_ = &peer;
        SpawnOptions options;
        options.path = path;
        options.args = std::move(args);
        options.setEnvironment = folders_.environment("");
        options.stdoutMode = Stdio::Null;
        options.stderrMode = Stdio::Inherit;
        startedAt = Clock::now();
        auto spawned = ChildProcess::spawn(options);
        if (!spawned) {
            std::fprintf(stderr, "cannot start %s: %s\n", path.c_str(),
                         spawned.error().description.c_str());
            return false;
        }
        peer.process.emplace(std::move(*spawned));
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!peer.firstMessage && Clock::now() < deadline) run(std::chrono::milliseconds(50));
        starting_ = nullptr;
        return peer.firstMessage.has_value();
    }

    void stop(Peer& peer) {
        if (peer.process) peer.process->terminate(std::chrono::seconds(5));
        peer.process.reset();
        run(std::chrono::milliseconds(50));
    }

    void run(std::chrono::milliseconds time) {
        loop.restart();
        loop.run_for(time);
    }

    // The "data" text of the answer to one request.
    std::optional<std::string> capture(Peer& peer, const RequestKind& kind) {
        std::optional<std::string> data;
        peer.onText = [&](std::string_view text) {
            const auto at = text.find(R"("data":)");
            if (at != std::string_view::npos && text.size() > at + 8)
                data = std::string(text.substr(at + 7, text.size() - at - 8));
        };
        server_->send(*peer.connection, requestText(kind, "0"));
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!data && Clock::now() < deadline) {
            loop.restart();
            loop.run_one_for(std::chrono::milliseconds(50));
        }
        peer.onText = nullptr;
        return data;
    }

    service::WebSocketServer& server() { return *server_; }
    const service::AgentFolders& folders() const { return folders_; }

    boost::asio::io_context loop;
    Clock::time_point startedAt;
    std::vector<Peer*> peers;

  private:
    void route(std::size_t id, std::string_view text) {
        for (Peer* p : peers)
            if (p->connection == id) {
                if (p->onText) p->onText(text);
                return;
            }
        if (!starting_ || starting_->connection) return;
        starting_->connection = id;
        starting_->firstMessage = Clock::now();
        if (answering_)
            server_->send(id, R"({"type":"paired","userId":"bench","token":"bench-token"})");
    }

    service::AgentFolders folders_;
    std::optional<service::WebSocketServer> server_;
    Peer* starting_ = nullptr;
    bool answering_ = false;
};

// The CPU time a process has used, in milliseconds (its main thread's, from schedstat: at start-up
// the agent runs on that thread alone).
std::optional<double> cpuMsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    if (!(stat >> nanoseconds)) return std::nullopt;
    return nanoseconds / 1e6;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void printRun(const char* who, const RunFigures& f) {
    std::printf("  %-6s p50 %8.3f ms  p99 %8.3f ms  %9.0f req/s  CPU %7.1f us/req%s\n", who,
                ms(f.p50), ms(f.p99), f.perSecond, f.agentCpuPerRequestUs,
                f.unexpected ? ("  UNEXPECTED " + std::to_string(f.unexpected)).c_str() : "");
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

std::string loadAverage() {
    double load[3] = {};
    if (::getloadavg(load, 3) != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

int run(const Settings& s) {
    std::printf("load average before: %s\n", loadAverage().c_str());
    Rig rig;
    makeFixtures(rig.folders().homeFolder());
    Peer agent, floor;

    // Start-up, and memory while pairing (no "paired" answered).
    std::vector<double> startups, startupCpu;
    std::optional<MemoryFigures> pairing;
    for (int i = 0; i < std::max(s.startups, 1); ++i) {
        if (!rig.start(agent, s.agent, {"pair"}, false))
            return std::fprintf(stderr, "the agent sent nothing\n"), 1;
        startups.push_back(ms(*agent.firstMessage - rig.startedAt));
        if (const auto cpu = cpuMsOf(agent.process->pid())) startupCpu.push_back(*cpu);
        if (i == 0) {
            rig.run(std::chrono::seconds(1));
            pairing = memoryOf(agent.process->pid());
        }
        rig.stop(agent);
    }
    std::sort(startups.begin(), startups.end());
    std::sort(startupCpu.begin(), startupCpu.end());
    std::printf(
        "agent start-up (process start to first message), %zu runs: min %.2f ms, median "
        "%.2f ms; its CPU by then: median %.2f ms\n",
        startups.size(), startups.front(), startups[startups.size() / 2],
        startupCpu.empty() ? 0.0 : startupCpu[startupCpu.size() / 2]);

    if (!rig.start(agent, s.agent, {"pair"}, true))
        return std::fprintf(stderr, "the agent sent nothing\n"), 1;
    rig.peers = {&agent};
    rig.run(std::chrono::seconds(1));
    const auto paired = memoryOf(agent.process->pid());
    if (pairing && paired)
        std::printf(
            "agent RSS: %.1f MB while pairing (%.1f anon), %.1f MB idle paired (%.1f anon)\n",
            pairing->rssKiB / 1024.0, pairing->anonKiB / 1024.0, paired->rssKiB / 1024.0,
            paired->anonKiB / 1024.0);

    // The floor answers each kind with the agent's own answer, byte for byte but the id.
    const auto all = kinds();
    const std::string repliesFile = rig.folders().homeFolder() + "/../floor-replies.txt";
    {
        std::ofstream replies(repliesFile);
        for (const auto& kind : all) {
            const auto data = rig.capture(agent, kind);
            if (!data) return std::fprintf(stderr, "no answer to %s\n", kind.label.c_str()), 1;
            replies << replyKey(kind) << '\t' << *data << '\n';
        }
    }
    if (!rig.start(floor, s.floor, {std::to_string(rig.server().port()), repliesFile}, true))
        return std::fprintf(stderr, "the floor sent nothing\n"), 1;
    rig.peers = {&agent, &floor};

    LoadDriver agentDriver(rig.loop, rig.server(), *agent.connection, agent.process->pid());
    LoadDriver floorDriver(rig.loop, rig.server(), *floor.connection, floor.process->pid());
    agent.onText = [&](std::string_view text) { agentDriver.onText(text); };
    floor.onText = [&](std::string_view text) { floorDriver.onText(text); };

    const auto duration = std::chrono::milliseconds(static_cast<long>(s.seconds * 1000));
    const auto warmUp = std::chrono::milliseconds(300);
    std::printf("%.1f s per run; CPU is each process's user+system time per request\n", s.seconds);
    bool unexpected = false;
    struct Summary {
        std::string label;
        double p50Ratio, throughputRatio;
    };
    std::vector<Summary> summary;
    for (const auto& kind : all) {
        if (!s.only.empty() && kind.label.find(s.only) == std::string::npos) continue;
        for (const std::size_t window : {std::size_t{1}, std::size_t{16}}) {
            agentDriver.windowed(kind, window, warmUp);
            floorDriver.windowed(kind, window, warmUp);
            const auto a = agentDriver.windowed(kind, window, duration);
            const auto f = floorDriver.windowed(kind, window, duration);
            std::printf("%s, %zu in flight: agent/floor p50 %.2fx, throughput %.2fx\n",
                        kind.label.c_str(), window, ratio(ms(a.p50), ms(f.p50)),
                        ratio(a.perSecond, f.perSecond));
            printRun("agent", a);
            printRun("floor", f);
            unexpected = unexpected || a.unexpected || f.unexpected;
            summary.push_back({kind.label + ", " + std::to_string(window) + " in flight",
                               ratio(ms(a.p50), ms(f.p50)), ratio(a.perSecond, f.perSecond)});
        }
    }
    std::printf("\n%-56s %10s %12s\n", "summary (agent / floor)", "p50", "throughput");
    for (const auto& line : summary)
        std::printf("%-56s %9.2fx %11.2fx\n", line.label.c_str(), line.p50Ratio,
                    line.throughputRatio);

    rig.stop(floor);
    rig.stop(agent);
    std::printf("load average after: %s\n", loadAverage().c_str());
    return unexpected ? 1 : 0;
}

}  // namespace
}  // namespace daridu::bench

int main(int argc, char** argv) {
    daridu::bench::Settings s;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return std::fprintf(stderr, "missing value after %s\n", argv[i]), 2;
        const char* value = argv[i + 1];
        if (arg == "--agent")
            s.agent = value;
        else if (arg == "--floor")
            s.floor = value;
        else if (arg == "--seconds")
            s.seconds = std::atof(value);
        else if (arg == "--startups")
            s.startups = std::atoi(value);
        else if (arg == "--only")
            s.only = value;
        else
            return std::fprintf(stderr, "unknown option %s\n", argv[i]), 2;
    }
    return daridu::bench::run(s);
}
