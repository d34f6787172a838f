#pragma once
// The real WebSocket client (ws:// over TCP, wss:// over TLS) on the main loop.

#include <boost/asio/io_context.hpp>
#include <string>

#include "core/WebSocketClient.hpp"

namespace daridu {

struct NativeWebSocketOptions {
    // Certificates (PEM) trusted for wss:// in addition to the system's trust store; the agent
    // itself never sets any. Verification of chain and host name is the same either way.
    std::string extraTrustAnchorsPem;
};

WebSocketFactory nativeWebSocketFactory(boost::asio::io_context& loop,
                                        NativeWebSocketOptions options = {});

}  // namespace daridu
