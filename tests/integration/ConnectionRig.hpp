#pragma once
// A BridgeManager on the simulated desktop with shortened timings and the real WebSocket
// client, its log lines captured, and a way to run the loop until something has happened.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Json.hpp"
#include "core/BridgeManager.hpp"
#include "net/NativeWebSocket.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "support/LogCapture.hpp"
#include "support/ShortTimings.hpp"

namespace daridu::testing {

// Generous: the loaded 2-core machine under sanitizers is slow, and a passing test never waits
// this long.
inline constexpr auto kEventDeadline = std::chrono::seconds(30);

// Runs the loop until the condition holds; false when the deadline passed first.
inline bool runUntil(boost::asio::io_context& loop, const std::function<bool()>& condition,
                     std::chrono::steady_clock::duration deadline = kEventDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        loop.restart();
        loop.run_one_for(std::chrono::milliseconds(20));
    }
    return true;
}

using test::LogCapture;
using test::shortTimings;

// The "type" member of a message the agent sent.
inline std::string typeOf(const std::string& text) {
    const auto v = parseJson(text);
    if (!v || !v->asMap()) return "";
    const auto* t = v->asMap()->find("type");
    return t && t->asString() ? *t->asString() : "";
}

inline std::string member(const std::string& text, std::string_view key) {
    const auto v = parseJson(text);
    if (!v || !v->asMap()) return "";
    const auto* m = v->asMap()->find(key);
    return m && m->asString() ? *m->asString() : "";
}

struct ConnectionRig {
    boost::asio::io_context loop;
    sim::SimDesktop desktop;
    LogCapture log;
    Timings timings = shortTimings();
    ActionRegistry handlers;
    NativeWebSocketOptions webSocketOptions;
    std::unique_ptr<BridgeManager> manager;

    // What a paired agent finds in its stores at start.
    void storePairing(const std::string& serverUrl, const std::string& token) {
        desktop.defaults->values.set("isPaired", DynamicValue(true));
        desktop.defaults->values.set("serverUrl", DynamicValue(serverUrl));
        desktop.credentials->secret = token;
    }

    BridgeManager& start() {
        BridgeManager::Options options;
        options.platform = desktop.platform();
        options.handlers = handlers;
        options.webSockets = nativeWebSocketFactory(loop, webSocketOptions);
        options.timings = timings;
        manager = std::make_unique<BridgeManager>(loop, std::move(options));
        return *manager;
    }

    bool runUntil(const std::function<bool()>& condition) {
        return testing::runUntil(loop, condition);
    }

    ~ConnectionRig() { manager.reset(); }
};

}  // namespace daridu::testing
