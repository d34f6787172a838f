// Running the agent: instance lock, the manager on the main loop, the control socket, and
// what a person at the terminal needs to see (the pairing code, then that pairing succeeded).

#include <boost/asio/signal_set.hpp>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/Commands.hpp"
#include "app/ControlSocket.hpp"
#include "app/InstanceLock.hpp"
#include "core/BridgeManager.hpp"
#include "platform/Platform.hpp"

namespace daridu::cli {
namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// An agent already runs for these settings: `pair` asks it to pair, anything else refuses.
int handOver(const Command& command, const AppPaths& paths) {
    if (command.kind != Command::Kind::Pair) {
        std::cerr << "daridu-agent is already running for these settings (" << paths.lockFile
                  << " is locked).\n";
        return 1;
    }
    const auto reply = askAgent(
        paths.controlSocket,
        DynamicMap{{"command", "pair"}, {"settingsFile", DynamicValue(paths.settingsFile)}});
    if (!reply || !*reply) {
        std::cerr << "daridu-agent is already running but cannot be asked to pair: "
                  << (reply ? "nothing answers on " + paths.controlSocket
                            : reply.error().description)
                  << "\n";
        return 1;
    }
    const DynamicMap& answer = **reply;
    const auto* ok = answer.find("ok");
    const auto* value = answer.find("value");
    if (ok && ok->asBool().value_or(false) && value && value->asString()) {
        say("Enter this code on your dashboard: " + *value->asString());
        return 0;
    }
    const auto* error = answer.find("error");
    std::cerr << "daridu-agent: " << (error && error->asString() ? *error->asString() : "") << "\n";
    return 1;
}

}  // namespace

int runAgent(const Command& command) {
    const AppPaths paths = nativeAppPaths();
    auto lock = InstanceLock::acquire(paths.lockFile);
    if (!lock) {
        if (InstanceLock::isBusy(lock.error())) return handOver(command, paths);
        std::cerr << "daridu-agent: cannot take the instance lock: " << lock.error().description
                  << "\n";
        return 1;
    }
    // Held until the process ends: the shared manager, made after this (so destroyed before),
    // finishes its last saves under the lock.
    static std::optional<InstanceLock> held;
    held.emplace(std::move(*lock));

    auto& loop = BridgeManager::mainLoop();
    boost::asio::signal_set stop(loop, SIGINT, SIGTERM);
    stop.async_wait([&](const boost::system::error_code&, int) { loop.stop(); });

    auto& manager = BridgeManager::shared();
    if (command.kind == Command::Kind::Pair && manager.isPaired()) {
        std::cerr << "daridu-agent: this computer is already paired; run 'daridu-agent unpair' "
                     "first to pair again.\n";
        return 1;
    }

    manager.addObserver([](const SnapshotPtr& state) {
        if (state->changes.contains(Field::PairingCode) && !state->pairingCode.empty())
            say("Enter this code on your dashboard: " + state->pairingCode);
        if (state->changes.contains(Field::IsPaired))
            say(state->isPaired ? "Paired with Tavrin." : "Not paired any more.");
    });

    auto server = ControlServer::start(loop, manager, paths.controlSocket);
    if (!server)
        std::cerr << "daridu-agent: no control socket: " << server.error().description
                  << "\nStatus and settings commands will not reach this agent.\n";
    else
        say("Listening for commands on " + paths.controlSocket);

    if (command.kind == Command::Kind::Pair)
        manager.startPairing();
    else if (!manager.isPaired())
        say("Not paired. Run 'daridu-agent pair' to pair.");
    loop.run();
    return 0;
}

}  // namespace daridu::cli
