#pragma once
// TLS on the client side, one way for every connection the agent opens (the WebSocket and the
// data-removal request): the system's trust store plus optional extra anchors, peer
// verification, the server's name or address checked against its certificate, SNI.

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ssl/context.hpp>
#include <boost/system/error_code.hpp>

namespace daridu::clienttls {

// A client context that verifies peers against the system's trust store and `extraAnchorsPem`
// (PEM; the agent itself never sets any, tests do). What could not be loaded goes to `log`.
std::shared_ptr<boost::asio::ssl::context> makeContext(const std::string& extraAnchorsPem,
                                                       void (*log)(std::string_view line));

// Before the handshake: the certificate must name `host` (an IP address is matched against the
// certificate's addresses, a name against its names, and sent as SNI). Why not, if it cannot.
std::optional<std::string> prepare(SSL* ssl, const std::string& host);

// A failed handshake's description, with the certificate check's own reason when that was it.
std::string describe(SSL* ssl, const boost::system::error_code& ec);

}  // namespace daridu::clienttls
