#pragma once
// An in-process stand-in for the service: a WebSocket server on 127.0.0.1 (plain or TLS) that
// records what each agent connection sent and lets a test answer, drop or restart it. Runs on
// the test's own io_context, so everything stays on one thread.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace daridu::testing {

struct TlsIdentity {
    std::string certificateChainPem;
    std::string privateKeyPem;
};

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
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    unsigned short port() const { return port_; }
    // "ws://host:port/bridge" (or wss://).
    std::string url(const std::string& host = "127.0.0.1") const;

    // Stops listening and drops every connection without a close frame, as a crash would.
    void stop();
    // Listens again on the same port.
    void restart();

    std::size_t connectionCount() const { return records_.size(); }
    const Connection& connection(std::size_t index) const { return records_.at(index); }
    // TLS handshakes that failed (the client refused the certificate, say).
    std::size_t failedHandshakes() const { return failedHandshakes_; }

    void send(std::size_t index, std::string text);
    void sendBinary(std::size_t index, std::string bytes);

    // Called for every text frame received; may answer through send().
    std::function<void(std::size_t index, const std::string& text)> onText;

    class Session;

  private:
    friend class SessionAccess;
    void listen();
    void accept();

    boost::asio::io_context& loop_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned short port_ = 0;
    std::deque<Connection> records_;
    std::vector<std::shared_ptr<Session>> sessions_;
    std::size_t failedHandshakes_ = 0;
};

}  // namespace daridu::testing
