// daridu_flood_bench: what a flood of blocked requests makes the built agent hold. It pairs the
// agent over one WebSocket connection, sends N "files.grep" requests on a FIFO (each waits for a
// writer that never comes, until its time-out answer cancels it), and samples the agent's
// threads and child processes until every request is answered, and once more after.
//   daridu_flood_bench [--agent PATH] [--requests N] [--timeout-ms T] [--pids-limit M]
// --pids-limit runs the agent in a pids cgroup of M tasks (root, where the machine has one).

#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/ChildProcess.hpp"
#include "platform/posix/ProcessTable.hpp"
#include "support/PidsCgroup.hpp"
#include "tools/service/AgentFolders.hpp"
#include "tools/service/WebSocketServer.hpp"

namespace daridu::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Defaults: 1000 requests, a 30 s time-out, and no cgroup.
struct Settings {
    std::string agent = DARIDU_AGENT_PATH;
    int requests = 1000;
    long timeoutMs = 30000;
    int pidsLimit = 0;
};

// Reads /proc/PID/status a word at a time and returns the number after "Threads:". The rest of
// each other line is skipped, up to 64 KiB. Returns 0 when the process is gone or the key is
// missing.
long threadsOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "Threads:") return status >> value ? value : 0;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Counts the agent's descendants from one process listing, leaving out zombies.
long childProcessesOf(pid_t pid) {
    long running = 0;
    for (const auto& p : descendantsOf(pid, listProcesses()))
        if (!p.zombie) ++running;
    return running;
}

int run(const Settings& s) {
    boost::asio::io_context loop;
    service::AgentFolders folders;
    const std::string fifo = folders.homeFolder() + "/pipe";
    // A FIFO in the agent's home. Opening it for reading blocks until a writer comes, so every
    // grep on it stays blocked.
    if (::mkfifo(fifo.c_str(), 0600) != 0) return std::perror("mkfifo"), 1;

    std::optional<std::size_t> connection;
    std::map<std::string, int> answers;
    std::size_t timeouts = 0;
    service::WebSocketServer::Events events;
    std::optional<service::WebSocketServer> server;
    // The first text holding a pair message marks the agent's connection, which is answered as
    // paired with a fixed user and token. For any other text, the value after "id":" up to the
    // next quote is counted; for example, "id":"g7" makes answers["g7"] 1. Texts with no id are
    // ignored.
    events.text = [&](std::size_t id, std::string_view text) {
        if (text.find(R"("type":"pair")") != std::string_view::npos) {
            connection = id;
            server->send(id, R"({"type":"paired","userId":"flood","token":"flood-token"})");
            return;
        }
        const auto at = text.find(R"("id":")");
        if (at == std::string_view::npos) return;
        const auto start = at + 6;
        ++answers[std::string(text.substr(start, text.find('"', start) - start))];
        if (text.find("timed out") != std::string_view::npos) ++timeouts;
    };
    server.emplace(loop, std::move(events), service::WebSocketServer::Options{});
    // The settings point the agent at this server's URL.
    folders.writeSettings(R"({"serverUrl":")" + server->url() + R"("})");

    std::unique_ptr<test::PidsCgroup> group;
    // The cgroup is made before the agent starts. When make returns a string, that string is the
    // reason it failed.
    if (s.pidsLimit > 0) {
        auto made = test::PidsCgroup::make(s.pidsLimit);
        if (const auto* why = std::get_if<std::string>(&made))
            return std::fprintf(stderr, "no pids cgroup: %s\n", why->c_str()), 1;
        group = std::move(std::get<0>(made));
    }

    SpawnOptions options;
    options.path = s.agent;
    options.args = {"pair"};
    // Sets the agent's request time-out; for example, 30000 gives "request=30000ms".
    options.setEnvironment = folders.environment("request=" + std::to_string(s.timeoutMs) + "ms");
    options.stdoutMode = Stdio::Null;
    options.stderrMode = Stdio::Inherit;
    auto agent = ChildProcess::spawn(options);
    if (!agent) return std::fprintf(stderr, "%s\n", agent.error().description.c_str()), 1;
    // The agent joins the group right after it is spawned.
    if (group && !group->add(agent->pid())) return std::fprintf(stderr, "cannot join\n"), 1;
    const auto pairedBy = Clock::now() + std::chrono::seconds(20);
    while (!connection && Clock::now() < pairedBy) loop.run_one_for(std::chrono::milliseconds(50));
    if (!connection) return std::fprintf(stderr, "the agent did not pair\n"), 1;
    // A pause so the agent can take in "paired" before its idle threads are counted as the
    // baseline.
    loop.run_for(std::chrono::milliseconds(300));  // it takes in "paired"
    const long idleThreads = threadsOf(agent->pid());

    const auto sent = Clock::now();
    // Sends ids g0 to gN-1, each a grep for "x" in the FIFO.
    for (int i = 0; i < s.requests; ++i)
        server->send(*connection, R"({"type":"request","id":"g)" + std::to_string(i) +
                                      R"(","action":"files.grep","params":{"pattern":"x",)"
                                      R"("path":"pipe"}})");
    long peakThreads = 0, peakChildren = 0;
    // Waits until every distinct id is answered, or until the time-out plus 60 s has passed (90 s
    // for 30000 ms). Threads and children are sampled every 20 ms.
    const auto limit = sent + std::chrono::milliseconds(s.timeoutMs) + std::chrono::seconds(60);
    while (answers.size() < static_cast<std::size_t>(s.requests) && Clock::now() < limit) {
        loop.run_for(std::chrono::milliseconds(20));
        peakThreads = std::max(peakThreads, threadsOf(agent->pid()));
        peakChildren = std::max(peakChildren, childProcessesOf(agent->pid()));
    }
    const auto answeredAfter = Clock::now() - sent;
    long twice = 0;
    // Counts ids that were answered more than once.
    for (const auto& [id, count] : answers) twice += count > 1;
    // Two more seconds before the after-counts, so that threads and children have time to end.
    loop.run_for(std::chrono::seconds(2));

    std::printf("requests %d, time-out %ld ms%s\n", s.requests, s.timeoutMs,
                group ? (", pids limit " + std::to_string(s.pidsLimit)).c_str() : "");
    std::printf("agent threads: %ld idle, %ld at the peak, %ld two seconds after the answers\n",
                idleThreads, peakThreads, threadsOf(agent->pid()));
    std::printf("child processes: %ld at the peak, %ld two seconds after the answers\n",
                peakChildren, childProcessesOf(agent->pid()));
    std::printf("answered %zu of %d (%zu by the time-out, %ld twice) in %.1f s; agent %s\n",
                answers.size(), s.requests, timeouts, twice,
                std::chrono::duration<double>(answeredAfter).count(),
                agent->tryWait() ? "ENDED" : "still running");
    if (group) std::printf("tasks refused by the pids limit: %ld\n", group->refusals());
    agent->terminate(std::chrono::seconds(5));
    // Exit status 0 only when every request was answered and none twice.
    return answers.size() == static_cast<std::size_t>(s.requests) && twice == 0 ? 0 : 1;
}

}  // namespace
}  // namespace daridu::bench

int main(int argc, char** argv) {
    daridu::bench::Settings s;
    // Flags are read in pairs, and a last flag with no value is ignored. atoi and atol give 0 for
    // a value that is not a number.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--agent")
            s.agent = value;
        else if (flag == "--requests")
            s.requests = std::atoi(value);
        else if (flag == "--timeout-ms")
            s.timeoutMs = std::atol(value);
        else if (flag == "--pids-limit")
            s.pidsLimit = std::atoi(value);
        else
            return std::fprintf(stderr, "unknown option %s\n", argv[i]), 2;
    }
    return daridu::bench::run(s);
}
