// daridu-devservice: the Tavrin service played on loopback for trying out and developing the
// agent (see --help). The network runs on its own thread; the prompt runs on the main thread
// and hands every call to the service over to the network thread.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/Json.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "tools/devservice/Commands.hpp"
#include "tools/devservice/Console.hpp"
#include "tools/devservice/DevService.hpp"
#include "tools/devservice/LogFollower.hpp"

namespace daridu::devservice {
namespace {

// --port 0 lets the system choose a free port, and DevService::port() then reports the port that
// was bound.
constexpr unsigned short kDefaultPort = 8765;
// Longer than the agent's own limit for one request (30 s), so that every answer is waited for.
constexpr auto kResponseWait = std::chrono::seconds(40);

struct Settings {
    DevService::Options service;
    std::string portFile;
    std::string agentLog;
};

constexpr const char* kUsage =
    "Usage: daridu-devservice [OPTIONS]\n"
    "Plays the Tavrin service on this computer: pairs agents, then sends them the actions you\n"
    "type and shows their answers.\n\n"
    "  --port N          port to listen on (default 8765; 0: any free port)\n"
    "  --listen ADDRESS  address to listen on (default 127.0.0.1, this computer only)\n"
    "  --code CODE       pair an agent that sends this code without asking\n"
    "  --data-dir DIR    where paired agents and the prompt history are kept\n"
    "                    (default $XDG_DATA_HOME/tavrin-daridu-devservice)\n"
    "  --port-file FILE  write the port to FILE once listening\n"
    "  --agent-log FILE  show the lines an agent writes to FILE\n"
    "  --help            this text\n";

// Every option except --help takes exactly one value. --help returns an empty string, which main
// reads as a request for the usage text rather than an error. "--port 70000" gives "not a port:
// 70000".
std::variant<Settings, std::string> parseArguments(int argc, char** argv) {
    Settings s;
    s.service.port = kDefaultPort;
    s.service.dataFolder = PairedAgents::defaultFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") return std::string();
        if (i + 1 >= argc) return "missing value after " + std::string(arg);
        const std::string value = argv[++i];
        if (arg == "--port") {
            try {
                const unsigned long port = std::stoul(value);
                // stoul accepts any unsigned long, so the 16-bit limit is checked here and
                // reported through the same catch as text that is not a number.
                if (port > 65535) throw std::out_of_range(value);
                s.service.port = static_cast<unsigned short>(port);
            } catch (const std::exception&) {
                return "not a port: " + value;
            }
        } else if (arg == "--listen")
            s.service.address = value;
        else if (arg == "--code")
            s.service.code = value;
        else if (arg == "--data-dir")
            s.service.dataFolder = value;
        else if (arg == "--port-file")
            s.portFile = value;
        else if (arg == "--agent-log")
            s.agentLog = value;
        else
            return "unknown option " + std::string(arg);
    }
    return s;
}

// Runs `f` on the network thread and returns its result.
template <class F>
auto onLoop(boost::asio::io_context& loop, F f) -> decltype(f()) {
    // The task lives on this thread's stack and is captured by reference; this works because
    // result.get() blocks until the loop has run it. An exception thrown by f comes back out of
    // get().
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    boost::asio::post(loop, [&task] { task(); });
    return result.get();
}

std::string shownResponse(const std::optional<DynamicValue>& data) {
    if (!data) return "The agent went away before answering.";
    return encodeJsonPretty(*data).value_or("(a response that cannot be shown)");
}

// One request, waited for on the prompt's thread; an answer that comes later is still shown.
void sendAction(boost::asio::io_context& loop, DevService& service, Console& console,
                const PromptCommand& command) {
    // Shared between the prompt thread and the response handler on the network thread. It is held
    // through a shared_ptr because after a timeout the handler can run after sendAction has
    // returned.
    struct Reply {
        std::mutex mutex;
        std::condition_variable arrived;
        // The outer optional says whether the handler has run; the inner one is the agent's data,
        // or empty when the agent went away.
        std::optional<std::optional<DynamicValue>> data;
        bool gaveUp = false;
    };
    auto reply = std::make_shared<Reply>();
    const auto sent = std::chrono::steady_clock::now();
    const auto problem = onLoop(loop, [&] {
        return service.request(
            command.word, command.params, [reply, &console, action = command.word](auto data) {
                // The handler takes the same mutex as the waiting thread, so data and gaveUp are
                // never touched by both threads at once.
                std::lock_guard lock(reply->mutex);
                // After a timeout nobody is waiting any more, so the answer is printed here
                // instead of being stored.
                if (reply->gaveUp) {
                    console.print("Late answer to " + action + ":\n" + shownResponse(data));
                    return;
                }
                reply->data = std::move(data);
                reply->arrived.notify_one();
            });
    });
    if (problem) return console.print(*problem);
    std::unique_lock lock(reply->mutex);
    // With a predicate, wait_for also notices an answer that arrived before the wait began. It
    // returns false only when 40 s pass with no data.
    if (!reply->arrived.wait_for(lock, kResponseWait, [&] { return reply->data.has_value(); })) {
        // gaveUp is set while the lock is held, so a handler that runs later sees it and prints
        // the late answer itself.
        reply->gaveUp = true;
        return console.print("No answer yet; it will be shown when it comes.");
    }
    // Counts from sending to seeing the answer here, including the hops to and from the network
    // thread.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - sent)
                        .count();
    console.print(shownResponse(*reply->data) + "\n(" + std::to_string(ms) + " ms)");
}

void waitForAgent(boost::asio::io_context& loop, DevService& service, Console& console,
                  const std::string& seconds) {
    // The wait is 30 s when no number follows the command. stoi stops at the first non-digit, so
    // "10s" waits 10 s while "s" is rejected.
    int limit = 30;
    if (!seconds.empty()) {
        try {
            limit = std::stoi(seconds);
        } catch (const std::exception&) {
            return console.print("Not a number of seconds: " + seconds);
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    // Each check runs on the network thread, which owns the service's state, and is repeated every
    // 50 ms until an agent is ready or the limit has passed.
    while (!onLoop(loop, [&] { return service.agentReady(); })) {
        if (std::chrono::steady_clock::now() > end)
            return console.print("No agent became ready within " + std::to_string(limit) + " s.");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int run(const Settings& settings) {
    // Created first because the prompt history file is kept in this folder.
    if (auto made = makeFolders(settings.service.dataFolder, 0700); !made) {
        std::cerr << "daridu-devservice: cannot create " << settings.service.dataFolder << ": "
                  << made.error().description << "\n";
        return 1;
    }
    boost::asio::io_context loop;
    // Keeps loop.run() from returning while nothing is pending, until the shutdown post resets the
    // guard.
    auto work = boost::asio::make_work_guard(loop);
    Console console(settings.service.dataFolder + "/history");
    const auto say = [&console](const std::string& text) { console.print(text); };

    std::optional<DevService> service;
    try {
        // Building the service binds and listens at once, so a busy port or a bad address shows up
        // here as an exception.
        service.emplace(loop, settings.service, say);
    } catch (const std::exception& e) {
        std::cerr << "daridu-devservice: cannot listen on " << settings.service.address << " port "
                  << settings.service.port << ": " << e.what() << "\n";
        return 1;
    }
    // Uses the port that was actually bound, so with --port 0 both the printed address and the
    // port file show the chosen port.
    const std::string url =
        "ws://" + settings.service.address + ":" + std::to_string(service->port()) + "/bridge";
    if (!settings.portFile.empty())
        if (auto written =
                writeAtomically(settings.portFile, std::to_string(service->port()) + "\n", 0600);
            !written)
            std::cerr << "daridu-devservice: cannot write " << settings.portFile << ": "
                      << written.error().description << "\n";
    std::optional<LogFollower> agentLog;
    if (!settings.agentLog.empty())
        agentLog.emplace(loop, settings.agentLog,
                         [&console](const std::string& line) { console.print("agent | " + line); });

    console.print("Development service listening on " + url + " (type help for the commands).");
    if (settings.service.address != "127.0.0.1" && settings.service.address != "::1")
        console.print("Warning: not a loopback address; other computers can reach this service.");

    // From here on the service and the follower are reached only through the loop, by onLoop or
    // post.
    std::thread network([&loop] { loop.run(); });
    while (auto line = console.readLine("devservice> ")) {
        const auto parsed = parsePromptLine(*line);
        if (const auto* problem = std::get_if<std::string>(&parsed)) {
            console.print(*problem);
            continue;
        }
        const auto& command = std::get<PromptCommand>(parsed);
        using Kind = PromptCommand::Kind;
        // Quit is handled before the switch because a break inside the switch would not leave the
        // while loop.
        if (command.kind == Kind::Quit) break;
        switch (command.kind) {
            case Kind::Help:
                console.print(helpText());
                break;
            case Kind::Agents:
                console.print(onLoop(loop, [&] { return service->describe(); }));
                break;
            case Kind::Wait:
                waitForAgent(loop, *service, console, command.word);
                break;
            case Kind::Code:
                if (auto answer = onLoop(loop, [&] { return service->enterCode(command.word); });
                    !answer.empty())
                    console.print(answer);
                break;
            case Kind::Action:
                sendAction(loop, *service, console, command);
                break;
            default:
                break;
        }
    }
    // The service goes away on the network thread, which then has nothing left to do.
    boost::asio::post(loop, [&] {
        // The follower and the service are destroyed on the loop thread, so their timers and
        // sockets are never used from two threads. The work guard is released last, so run()
        // returns once nothing is left to do, and join waits for that.
        agentLog.reset();
        service.reset();
        work.reset();
    });
    network.join();
    return 0;
}

}  // namespace
}  // namespace daridu::devservice

int main(int argc, char** argv) {
    // A peer that closes its socket during a write would otherwise end the process with SIGPIPE;
    // with the signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    const auto parsed = daridu::devservice::parseArguments(argc, argv);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        // An empty problem means the usage text was asked for, so it goes to standard output with
        // exit code 0; real errors exit with 2.
        if (problem->empty()) {
            std::cout << daridu::devservice::kUsage;
            return 0;
        }
        std::cerr << "daridu-devservice: " << *problem << "\n" << daridu::devservice::kUsage;
        return 2;
    }
    return daridu::devservice::run(std::get<daridu::devservice::Settings>(parsed));
}
