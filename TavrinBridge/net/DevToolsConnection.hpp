#pragma once
// One connection to a Chromium-family browser's DevTools endpoint on this computer, used from
// one handler thread: commands go out as JSON with increasing ids and the call waits for the
// answer with its id, keeping the events that arrive meanwhile. The WebSocket is the project's
// Beast client, run on an event loop of the connection's own on the calling thread, so a call
// never waits past its BrowserCall's deadline or stop.

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/DynamicValue.hpp"
#include "base/Result.hpp"
#include "core/WebSocketClient.hpp"
#include "platform/WebBrowser.hpp"

namespace daridu {

// Where a browser's DevTools endpoint listens: always the loopback address.
struct DevToolsEndpoint {
    std::uint16_t port = 0;
    std::string path;  // "/devtools/browser/<id>"
};

// The endpoint a browser wrote to its profile's DevToolsActivePort file (the port on the first
// line, the browser endpoint's path on the second); an error saying why when the file is
// missing or does not hold a port and a DevTools path.
Result<DevToolsEndpoint> readDevToolsActivePort(const std::string& profileFolder);

class DevToolsConnection {
  public:
    // Opens the WebSocket to ws://127.0.0.1:<port><path>.
    DevToolsConnection(const DevToolsEndpoint& endpoint, BrowserCall call);
    ~DevToolsConnection();
    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;

    // Sends `method` with `params` (to `sessionId`'s target when given) and waits for its
    // answer: the "result" object, or an error with the browser's message, the connection's
    // failure, or "timed out"/"stopped".
    Result<DynamicMap> call(std::string_view method, DynamicMap params = {},
                            std::string_view sessionId = {});
    // Waits for an event `method` whose params hold `key` equal to `value`.
    Result<DynamicMap> waitForEvent(std::string_view method, std::string_view key,
                                    std::string_view value);
    // Sends `method` without waiting for its answer.
    void send(std::string_view method, DynamicMap params = {}, std::string_view sessionId = {});

    // True once the call's deadline passed or its stop was requested.
    bool givenUp() const;

  private:
    // The next message, or an error when the connection failed or the call gave up.
    Result<DynamicMap> nextMessage();
    std::int64_t sendCommand(std::string_view method, DynamicMap params,
                             std::string_view sessionId);

    BrowserCall call_;
    boost::asio::io_context loop_;
    std::unique_ptr<WebSocketClient> socket_;
    std::optional<std::string> failure_;  // the connection failed
    bool abandoned_ = false;              // a call gave up with a receive still pending
    std::deque<DynamicMap> events_;
    std::int64_t nextId_ = 0;
};

}  // namespace daridu
