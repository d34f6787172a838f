#pragma once
// What the TLS module (daridu-tls.so, built from net/tls/) offers the WebSocket client. The
// module alone links OpenSSL; the agent loads it at its first wss:// connection, so a run that
// never uses TLS maps, relocates and initialises none of it.

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "core/WebSocketClient.hpp"

namespace daridu::tls {

inline constexpr const char* kModuleFile = "daridu-tls.so";
inline constexpr const char* kEntryPoint = "daridu_tls_module";

struct ModuleApi {
    // A client context: peer verification with the system's trust store and `extraAnchorsPem`;
    // problems loading them go to `log`. Made once and shared by every connection.
    std::shared_ptr<void> (*makeContext)(const std::string& extraAnchorsPem,
                                         void (*log)(std::string_view line));
    // One connection over TLS on that context, verifying the URL's host name (SNI for a name).
    std::shared_ptr<WebSocketClient> (*makeSession)(boost::asio::io_context& loop,
                                                    std::shared_ptr<void> context,
                                                    const WebSocketUrl& url);
};

// The module's one exported symbol, named kEntryPoint.
using EntryPoint = const ModuleApi* (*)();

}  // namespace daridu::tls
