// WebSocket over TLS (wss://): the server's chain is verified against the context's trust
// anchors and its name against the URL's host; SNI carries the host name.

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "net/BeastSession.hpp"
#include "net/BeastSessions.hpp"

namespace daridu::beastws {
namespace {

namespace ssl = asio::ssl;

struct TlsLayer {
    using Stream = ssl::stream<beast::tcp_stream>;

    static std::optional<std::string> prepare(Stream& stream, const WebSocketUrl& url) {
        SSL* native = stream.native_handle();
        boost::system::error_code notAddress;
        asio::ip::make_address(url.host, notAddress);
        X509_VERIFY_PARAM* param = SSL_get0_param(native);
        if (!notAddress) {
            // An IP literal: matched against the certificate's IP addresses; no SNI for it.
            if (X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str()) != 1)
                return "Invalid server address " + url.host;
        } else {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (SSL_set1_host(native, url.host.c_str()) != 1 ||
                SSL_set_tlsext_host_name(native, url.host.c_str()) != 1)
                return "Invalid server name " + url.host;
        }
        stream.set_verify_mode(ssl::verify_peer);
        return {};
    }

    template <class Handler>
    static void secure(Stream& stream, Handler&& handler) {
        stream.async_handshake(ssl::stream_base::client, std::forward<Handler>(handler));
    }

    // The handshake's error, with the certificate check's own reason when that was the cause.
    static std::string describe(Stream& stream, beast::error_code ec) {
        const long verify = SSL_get_verify_result(stream.native_handle());
        if (verify == X509_V_OK) return ec.message();
        return ec.message() + ": " + X509_verify_cert_error_string(verify);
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
