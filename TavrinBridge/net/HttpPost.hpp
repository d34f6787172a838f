#pragma once
// One HTTP POST without a body, for the service's plain HTTP endpoints (the data-removal
// request): http:// over TCP, https:// over the same verified TLS as the WebSocket. Only the
// status line and headers of the answer are read. Runs on the loop it is given; the completion
// is always posted there, never called from inside httpPost.

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Result.hpp"
#include "core/WebSocketClient.hpp"

namespace daridu {

// http:// and https:// URLs (the scheme in any case) under the same rules as the WebSocket
// address: a host, no user info, a port from 1 to 65535. `secure` is https.
std::optional<WebSocketUrl> parseHttpUrl(std::string_view text);

struct HttpPostRequest {
    WebSocketUrl url;
    std::vector<std::pair<std::string, std::string>> headers;
    // For the whole exchange: resolving, connecting, TLS, sending and the answer's head.
    std::chrono::steady_clock::duration timeout = std::chrono::seconds(60);
    // PEM certificates trusted for https:// besides the system's store (tests only).
    std::string extraTrustAnchorsPem;
};

// The answer's status code (0 for an answer that is not HTTP), or why there was none (the
// description of the failed step).
void httpPost(boost::asio::io_context& loop, HttpPostRequest request,
              std::function<void(Result<unsigned>)> done);

}  // namespace daridu
