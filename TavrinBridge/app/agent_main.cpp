// daridu-agent: the headless agent. Runs the manager on the main loop until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>

#include <boost/asio/signal_set.hpp>

#include "core/BridgeManager.hpp"

int main() {
    // A peer or child that goes away must never end the agent through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    auto& loop = daridu::BridgeManager::mainLoop();
    boost::asio::signal_set stop(loop, SIGINT, SIGTERM);
    stop.async_wait([&](const boost::system::error_code&, int) { loop.stop(); });

    daridu::BridgeManager::shared();
    loop.run();
    // The manager is destroyed at exit: handlers finish, the keep-awake process is ended.
    return 0;
}
