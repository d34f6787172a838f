#pragma once
// Makers of the Beast WebSocket sessions, one per kind of layer, so that only their own
// sources pull in Beast and OpenSSL.

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/WebSocketClient.hpp"

namespace boost::asio::ssl {
class context;
}

namespace daridu::beastws {

std::shared_ptr<WebSocketClient> makePlainSession(boost::asio::io_context& loop,
                                                  const WebSocketUrl& url);
// The context carries the trust anchors and peer verification; the session adds the host name
// check and SNI for the URL's host.
std::shared_ptr<WebSocketClient> makeTlsSession(boost::asio::io_context& loop,
                                                std::shared_ptr<boost::asio::ssl::context> tls,
                                                const WebSocketUrl& url);

}  // namespace daridu::beastws
