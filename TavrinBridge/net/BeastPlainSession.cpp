// WebSocket over plain TCP (ws://).

#include "net/BeastSession.hpp"
#include "net/BeastSessions.hpp"

namespace daridu::beastws {
namespace {

struct PlainLayer {
    using Stream = beast::tcp_stream;

    static std::optional<std::string> prepare(Stream&, const WebSocketUrl&) { return {}; }

    template <class Handler>
    static void secure(Stream& stream, Handler&& handler) {
        // Completes the secure step with no error on the loop, never inside the caller, as the TLS
        // handshake would.
        asio::post(stream.get_executor(),
                   [handler = std::forward<Handler>(handler)]() mutable { handler({}); });
    }

    static std::string describe(Stream&, beast::error_code ec) { return ec.message(); }
};

}  // namespace

std::shared_ptr<WebSocketClient> makePlainSession(asio::io_context& loop, const WebSocketUrl& url) {
    // Nothing to keep alive.
    return std::make_shared<Session<PlainLayer>>(loop, url, nullptr);
}

}  // namespace daridu::beastws
