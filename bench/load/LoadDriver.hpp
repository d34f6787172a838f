#pragma once
// Drives one agent connection with requests, as the service would: either a window of requests
// kept in flight (throughput), or requests at a fixed rate (latency when not saturated).

#include <sys/types.h>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/service/WebSocketServer.hpp"

namespace daridu::bench {

struct RequestKind {
    std::string label;
    std::string action;
    std::string paramsJson;
    std::string expected;  // a text every response must contain
};

struct RunFigures {
    std::string label;
    std::size_t requests = 0;
    double seconds = 0;
    double perSecond = 0;
    std::chrono::nanoseconds p50{}, p99{}, max{};
    std::size_t unexpected = 0;       // responses without the expected text
    double agentCpuPerRequestUs = 0;  // the agent's user+system time per request
};

class LoadDriver {
  public:
    LoadDriver(boost::asio::io_context& loop, service::WebSocketServer& server,
               std::size_t connection, pid_t agent);

    RunFigures windowed(const RequestKind& kind, std::size_t window,
                        std::chrono::milliseconds duration);
    RunFigures paced(const RequestKind& kind, double perSecond, std::chrono::milliseconds duration);

    // Every text frame from the agent during a run.
    void onText(std::string_view text);

  private:
    using Clock = std::chrono::steady_clock;
    void begin(const RequestKind& kind);
    void sendOne();
    RunFigures finish(const std::string& label, Clock::time_point start);
    // Runs the loop until `done` holds; false when the agent stopped answering.
    bool runUntil(const std::function<bool()>& done);

    boost::asio::io_context& loop_;
    service::WebSocketServer& server_;
    std::size_t connection_;
    pid_t agent_;

    const RequestKind* kind_ = nullptr;
    std::vector<Clock::time_point> sentAt_;
    std::vector<std::chrono::nanoseconds> latencies_;
    std::size_t unexpected_ = 0;
    std::function<void()> onResponse_;
    Clock::time_point lastResponse_;
};

}  // namespace daridu::bench
