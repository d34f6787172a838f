#pragma once
// An in-process stand-in for the service: a WebSocket server on 127.0.0.1 (plain or TLS) that
// records what each agent connection sent and lets a test answer, drop or restart it. Runs on
// the test's own io_context, so everything stays on one thread.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/service/WebSocketServer.hpp"

namespace daridu::testing {

using TlsIdentity = service::TlsIdentity;

class TestService {
  public:
    struct Connection {
        std::string target;      // the request path of the opening handshake
        std::string serverName;  // SNI sent by the client (TLS only)
        std::vector<std::string> texts;
        std::size_t binaryFrames = 0;
        std::vector<std::chrono::steady_clock::time_point> pings;
        std::optional<std::uint16_t> closeCode;  // from the client's close frame
        bool ended = false;
    };

    explicit TestService(boost::asio::io_context& loop, std::optional<TlsIdentity> tls = {});
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    unsigned short port() const { return server_.port(); }
    // "ws://host:port/bridge" (or wss://).
    std::string url(const std::string& host = "127.0.0.1") const { return server_.url(host); }

    // Stops listening and drops every connection without a close frame, as a crash would.
    void stop() { server_.stop(); }
    // Listens again on the same port.
    void restart() { server_.restart(); }

    std::size_t connectionCount() const { return records_.size(); }
    const Connection& connection(std::size_t index) const { return records_.at(index); }
    // TLS handshakes that failed (the client refused the certificate, say).
    std::size_t failedHandshakes() const { return failedHandshakes_; }

    void send(std::size_t index, std::string text) { server_.send(index, std::move(text)); }
    void sendBinary(std::size_t index, std::string bytes) {
        server_.sendBinary(index, std::move(bytes));
    }

    // Called for every text frame received; may answer through send().
    std::function<void(std::size_t index, const std::string& text)> onText;

  private:
    service::WebSocketServer::Events recordingEvents();

    std::deque<Connection> records_;
    std::size_t failedHandshakes_ = 0;
    service::WebSocketServer server_;  // last: its events write into the records above
};

}  // namespace daridu::testing
