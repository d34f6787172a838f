#pragma once
// "Disconnect and remove Daridu data": asks the service to forget this computer (a POST to
// its disconnect endpoint with the credential as a Bearer token) and unpairs locally only when
// the service answered 2xx. Runs on the manager's main loop; the credential never leaves it
// except in that request, and is never written to a log.

#include <boost/asio/io_context.hpp>
#include <functional>
#include <string>

#include "ui/model/UiTimings.hpp"

namespace daridu {
class BridgeManager;
}

namespace daridu::ui {

struct RemovalOutcome {
    bool removed = false;  // the service said 2xx and the computer is unpaired
    std::string message;   // what the settings window shows; starts with "Error" on failure
};

struct RemovalOptions {
    std::chrono::steady_clock::duration timeout = UiTimings{}.removalTimeout;
    std::string extraTrustAnchorsPem;  // tests only
};

// Call on `loop`, the manager's main loop; `done` runs there. The manager must outlive the
// request (the app's manager lives until the process ends).
void removeData(boost::asio::io_context& loop, BridgeManager& manager, RemovalOptions options,
                std::function<void(RemovalOutcome)> done);

}  // namespace daridu::ui
