// The TLS module (daridu-tls.so): WebSocket over TLS (wss://), loaded at the first wss://
// connection. The server's chain is verified against the context's trust anchors and its name
// against the URL's host; SNI carries the host name.

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "net/BeastSession.hpp"
#include "net/TlsModule.hpp"
#include "net/tls/ClientTls.hpp"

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

std::shared_ptr<void> makeContext(const std::string& extraAnchorsPem,
                                  void (*log)(std::string_view line)) {
    return clienttls::makeContext(extraAnchorsPem, log);
}

std::shared_ptr<WebSocketClient> makeSession(asio::io_context& loop, std::shared_ptr<void> context,
                                             const WebSocketUrl& url) {
    auto tls = std::static_pointer_cast<ssl::context>(std::move(context));
    auto& reference = *tls;
    return std::make_shared<Session<TlsLayer>>(loop, url, std::move(tls), reference);
}

}  // namespace
}  // namespace daridu::beastws

extern "C" __attribute__((visibility("default"))) const daridu::tls::ModuleApi*
daridu_tls_module() {
    static const daridu::tls::ModuleApi api{&daridu::beastws::makeContext,
                                            &daridu::beastws::makeSession};
    return &api;
}
