#pragma once
// One client WebSocket connection as the manager uses it. Started once; sends queue until the
// handshake completes and go out one at a time in order. All callbacks run on the main loop.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace daridu {

// The largest message the connection accepts; a longer one fails the connection. The main loop
// decodes every message it receives, so this bounds that work (bench/protocol measures it).
inline constexpr std::size_t kLargestMessage = 16 * 1024 * 1024;

struct WebSocketUrl {
    bool secure = false;  // wss://
    std::string host;     // as written; an IPv6 address without its brackets
    std::string port;     // 1 to 65535 in decimal: the explicit port, or the scheme's default
    std::string target;   // path and query, "/" when empty; the fragment is dropped
};

// ws:// and wss:// URLs (the scheme in any case) with a host, no user info and a port, if any,
// from 1 to 65535; nothing for anything else. An IPv6 host is a valid address in brackets.
std::optional<WebSocketUrl> parseWebSocketUrl(std::string_view text);

class WebSocketClient {
  public:
    struct TextMessage {
        std::string text;
    };
    struct BinaryMessage {};
    struct Failure {
        std::string description;
    };
    using ReceiveOutcome = std::variant<TextMessage, BinaryMessage, Failure>;
    // Empty on success, else the error's description.
    using Completion = std::function<void(std::optional<std::string> error)>;

    virtual ~WebSocketClient() = default;

    // Resolves, connects and shakes hands in the background.
    virtual void start() = 0;
    virtual void sendText(std::string text, Completion done) = 0;
    // Asks for the next message; a failure of the connection at any stage fails it.
    virtual void receive(std::function<void(ReceiveOutcome)> done) = 0;
    virtual void ping(Completion pong) = 0;
    // Closes with the code and no reason; a pending receive then fails.
    virtual void close(std::uint16_t code) = 0;
};

using WebSocketFactory = std::function<std::unique_ptr<WebSocketClient>(const WebSocketUrl&)>;

}  // namespace daridu
