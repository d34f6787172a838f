#pragma once
// The service side of the WebSocket: a server on one address (127.0.0.1 unless told otherwise),
// plain or TLS, that reports each connection's events and sends what it is given. Shared by the
// integration tests' service, the development service and the load benchmark. Everything runs
// on the loop it was given; no locks.

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace daridu::service {

struct TlsIdentity {
    std::string certificateChainPem;
    std::string privateKeyPem;
};

class WebSocketServer {
  public:
    // What the owner hears about its connections; each is numbered from 0 in the order in
    // which it became visible. Every member may be left empty.
    struct Events {
        // A connection is past TLS (wss) or has sent its opening request (ws).
        std::function<void(std::size_t id)> opened;
        // The name the client asked for in its TLS handshake (wss only), right after opened.
        std::function<void(std::size_t id, std::string_view serverName)> serverName;
        // The request path of the opening handshake, before it is answered.
        std::function<void(std::size_t id, std::string_view target)> upgrading;
        std::function<void(std::size_t id, std::string_view text)> text;
        std::function<void(std::size_t id)> binary;
        std::function<void(std::size_t id)> ping;
        // Once per connection: dropped by us, or the client went away (its close code if it
        // sent a close frame).
        std::function<void(std::size_t id, std::optional<std::uint16_t> closeCode)> ended;
        // A TLS handshake failed (the client refused our certificate, say).
        std::function<void()> handshakeFailed;
        // A plain HTTP request (not a WebSocket upgrade): its method, target and Authorization
        // header; returns the status of the answer, which has no body. Without it: 404.
        std::function<unsigned(std::string_view method, std::string_view target,
                               std::string_view authorization)>
            http;
    };

    struct Options {
        std::string address = "127.0.0.1";
        unsigned short port = 0;  // 0: any free port
        std::optional<TlsIdentity> tls;
    };

    // Listens at once; throws when the address cannot be bound.
    WebSocketServer(boost::asio::io_context& loop, Events events, Options options);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    unsigned short port() const;
    // "ws://host:port/bridge" (or wss://).
    std::string url(const std::string& host = "127.0.0.1") const;

    // Stops listening and drops every connection without a close frame, as a crash would.
    void stop();
    // Listens again on the same port.
    void restart();

    // Queued behind what is still being written; nothing when the connection is gone.
    void send(std::size_t id, std::string text);
    void sendBinary(std::size_t id, std::string bytes);
    // Ends one connection without a close frame.
    void drop(std::size_t id);

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace daridu::service
