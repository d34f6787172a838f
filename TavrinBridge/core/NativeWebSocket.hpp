#pragma once
// The real WebSocket client (TCP or TLS) on the main loop.

#include <boost/asio/io_context.hpp>

#include "core/WebSocketClient.hpp"

namespace daridu {

WebSocketFactory nativeWebSocketFactory(boost::asio::io_context& loop);

}  // namespace daridu
