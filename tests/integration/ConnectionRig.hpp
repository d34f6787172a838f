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
#include "base/Log.hpp"
#include "core/BridgeManager.hpp"
#include "net/NativeWebSocket.hpp"
#include "platform/sim/SimDesktop.hpp"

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

// Log lines with the moment they were written, for the test to read on its own thread.
class LogCapture {
  public:
    struct Line {
        std::chrono::steady_clock::time_point at;
        std::string text;
    };
    LogCapture() {
        previous_ = setLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({std::chrono::steady_clock::now(), std::string(line)});
        });
    }
    ~LogCapture() { setLogSink(std::move(previous_)); }

    std::vector<Line> starting(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        std::vector<Line> found;
        for (const auto& l : lines_)
            if (l.text.starts_with(prefix)) found.push_back(l);
        return found;
    }
    std::size_t count(std::string_view prefix) const { return starting(prefix).size(); }

  private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
    LogSink previous_;
};

inline Timings shortTimings() {
    using namespace std::chrono_literals;
    Timings t;
    t.requestTimeout = 20s;
    t.pingInterval = 10min;  // the ping test sets its own
    t.reconnectDelay = 150ms;
    t.activityReset = 10ms;
    return t;
}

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
