#pragma once
// The maker of the plain Beast WebSocket session, so that only its own source pulls in Beast.
// The TLS one is in the TLS module (net/TlsModule.hpp).

#include <boost/asio/io_context.hpp>
#include <memory>

#include "core/WebSocketClient.hpp"

namespace daridu::beastws {

std::shared_ptr<WebSocketClient> makePlainSession(boost::asio::io_context& loop,
                                                  const WebSocketUrl& url);
}  // namespace daridu::beastws
