// WebSocket over TLS (wss://): the server's chain is verified against the context's trust
// anchors and its name against the URL's host; SNI carries the host name.

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "net/BeastSession.hpp"
#include "net/BeastSessions.hpp"
#include "net/ClientTls.hpp"

namespace daridu::beastws {
namespace {

namespace ssl = asio::ssl;

struct TlsLayer {
    using Stream = ssl::stream<beast::tcp_stream>;

    static std::optional<std::string> prepare(Stream& stream, const WebSocketUrl& url) {
        return clienttls::prepare(stream.native_handle(), url.host);
    }

    template <class Handler>
    static void secure(Stream& stream, Handler&& handler) {
        stream.async_handshake(ssl::stream_base::client, std::forward<Handler>(handler));
    }

    // The handshake's error, with the certificate check's own reason when that was the cause.
    static std::string describe(Stream& stream, beast::error_code ec) {
        return clienttls::describe(stream.native_handle(), ec);
    }
};

}  // namespace

std::shared_ptr<WebSocketClient> makeTlsSession(asio::io_context& loop,
                                                std::shared_ptr<ssl::context> tls,
                                                const WebSocketUrl& url) {
    auto& context = *tls;
    return std::make_shared<Session<TlsLayer>>(loop, url, std::move(tls), context);
}

}  // namespace daridu::beastws
