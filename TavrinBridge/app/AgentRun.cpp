// Running the agent: instance lock, the manager on the main loop, the control socket, and
// what a person at the terminal needs to see (the pairing code, then that pairing succeeded).

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <iostream>

#include "app/Commands.hpp"
#include "app/ControlSocket.hpp"
#include "app/InstanceLock.hpp"
#include "core/BridgeManager.hpp"

namespace daridu::cli {
namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// An agent already runs for these settings: `pair` asks it to pair, anything else refuses.
int handOver(const Command& command, const std::string& lockPath) {
    if (command.kind != Command::Kind::Pair) {
        std::cerr << "daridu-agent is already running for these settings (" << lockPath
                  << " is locked).\n";
        return 1;
    }
    const auto reply = askAgent(controlSocketPath(), DynamicMap{{"command", "pair"}});
    if (const auto* map = std::get_if<DynamicMap>(&reply)) {
        const auto* ok = map->find("ok");
        if (ok && ok->asBool().value_or(false)) {
            say("Enter this code on your dashboard: " + *map->find("value")->asString());
            return 0;
        }
        const auto* error = map->find("error");
        std::cerr << "daridu-agent: " << (error && error->asString() ? *error->asString() : "")
                  << "\n";
        return 1;
    }
    std::cerr << "daridu-agent is already running but does not answer on " << controlSocketPath()
              << "\n";
    return 1;
}

}  // namespace

int runAgent(const Command& command) {
    const std::string lockPath = InstanceLock::defaultPath();
    auto acquired = InstanceLock::acquire(lockPath);
    if (std::holds_alternative<InstanceLock::Busy>(acquired)) return handOver(command, lockPath);
    if (const auto* problem = std::get_if<std::string>(&acquired)) {
        std::cerr << "daridu-agent: cannot take the instance lock: " << *problem << "\n";
        return 1;
    }

    auto& loop = BridgeManager::mainLoop();
    boost::asio::signal_set stop(loop, SIGINT, SIGTERM);
    stop.async_wait([&](const boost::system::error_code&, int) { loop.stop(); });

    auto& manager = BridgeManager::shared();
    if (command.kind == Command::Kind::Pair && manager.isPaired()) {
        std::cerr << "daridu-agent: this computer is already paired; run 'daridu-agent unpair' "
                     "first to pair again.\n";
        return 1;
    }

    std::string shownCode;
    bool wasPaired = manager.isPaired();
    manager.addObserver([&] {
        if (!manager.pairingCode().empty() && manager.pairingCode() != shownCode) {
            shownCode = manager.pairingCode();
            say("Enter this code on your dashboard: " + shownCode);
        }
        if (manager.isPaired() != wasPaired) {
            wasPaired = manager.isPaired();
            say(wasPaired ? "Paired with Tavrin." : "Not paired any more.");
        }
    });

    const std::string socketPath = controlSocketPath();
    auto server = ControlServer::start(loop, manager, socketPath);
    if (const auto* problem = std::get_if<std::string>(&server))
        std::cerr << "daridu-agent: no control socket (" << *problem
                  << "); status and settings commands will not reach this agent.\n";
    else
        say("Listening for commands on " + socketPath);

    if (command.kind == Command::Kind::Pair)
        manager.startPairing();
    else if (!manager.isPaired())
        say("Not paired. Run 'daridu-agent pair' to pair.");
    loop.run();
    return 0;
}

}  // namespace daridu::cli
