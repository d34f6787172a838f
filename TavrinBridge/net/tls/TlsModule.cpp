// The TLS module (daridu-tls.so): WebSocket over TLS (wss://), loaded at the first wss://
// connection. The server's chain is verified against the context's trust anchors and its name
// against the URL's host; SNI carries the host name.

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "net/BeastSession.hpp"
#include "net/TlsModule.hpp"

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

std::shared_ptr<void> makeContext(const std::string& extraAnchorsPem,
                                  void (*log)(std::string_view line)) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    context->set_default_verify_paths(ec);
    if (ec) log("TLS: the system's trust store could not be loaded: " + ec.message());
    if (!extraAnchorsPem.empty()) {
        context->add_certificate_authority(asio::buffer(extraAnchorsPem), ec);
        if (ec) log("TLS: extra trust anchor rejected: " + ec.message());
    }
    context->set_verify_mode(ssl::verify_peer);
    return context;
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
