/*
 * Builds the client TLS context, with TLS 1.0, 1.1 and the SSL versions turned off and peer
 * verification on. It also sets up each connection's SSL object so the server's certificate must
 * match the host. prepare must run on an SSL object before its handshake, and describe is read
 * after a handshake fails.
 */
#include "net/tls/ClientTls.hpp"

#include <openssl/x509_vfy.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>

namespace daridu::clienttls {

namespace ssl = boost::asio::ssl;

std::shared_ptr<ssl::context> makeContext(const std::string& extraAnchorsPem,
                                          void (*log)(std::string_view line)) {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    context->set_default_verify_paths(ec);
    // A load failure is only logged, and the context is still returned with whatever anchors did
    // load.
    if (ec) log("TLS: the system's trust store could not be loaded: " + ec.message());
    if (!extraAnchorsPem.empty()) {
        context->add_certificate_authority(boost::asio::buffer(extraAnchorsPem), ec);
        if (ec) log("TLS: extra trust anchor rejected: " + ec.message());
    }
    context->set_verify_mode(ssl::verify_peer);
    return context;
}

std::optional<std::string> prepare(SSL* native, const std::string& host) {
    boost::system::error_code notAddress;
    boost::asio::ip::make_address(host, notAddress);
    X509_VERIFY_PARAM* param = SSL_get0_param(native);
    if (!notAddress) {
        // An IP literal: matched against the certificate's IP addresses; no SNI for it.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
            return "Invalid server address " + host;
    } else {
        // "*.example.org" can still match, but a partial label such as "w*.example.org" cannot.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (SSL_set1_host(native, host.c_str()) != 1 ||
            SSL_set_tlsext_host_name(native, host.c_str()) != 1)
            return "Invalid server name " + host;
    }
    // Sets peer verification on this SSL object while keeping the verify callback it already has.
    SSL_set_verify(native, SSL_VERIFY_PEER, SSL_get_verify_callback(native));
    return {};
}

std::string describe(SSL* native, const boost::system::error_code& ec) {
    const long verify = SSL_get_verify_result(native);
    // When the certificate check passed, the handshake failed for another reason, so only the
    // error's own message is given.
    if (verify == X509_V_OK) return ec.message();
    return ec.message() + ": " + X509_verify_cert_error_string(verify);
}

}  // namespace daridu::clienttls
