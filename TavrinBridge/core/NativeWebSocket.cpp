#include "core/NativeWebSocket.hpp"

namespace daridu {

// No network client yet: connect() opens nothing.
WebSocketFactory nativeWebSocketFactory(boost::asio::io_context&) { return {}; }

}  // namespace daridu
