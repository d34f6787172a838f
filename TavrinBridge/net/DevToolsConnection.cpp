/*
 * Reads a browser's DevToolsActivePort file into a loopback endpoint and speaks the DevTools
 * protocol over one WebSocket whose only event loop, loop_, runs on the calling thread, so nothing
 * moves on the socket except inside send, nextMessage and the destructor. call sends a command
 * with the next id and keeps reading through nextMessage until the answer with that id arrives,
 * storing id-less messages (events) in events_ for a later waitForEvent. failure_ records the
 * first send or receive error, and abandoned_ records a give-up that left a receive pending. After
 * either is set, nextMessage fails at once, so no further answer can be read.
 */
#include "net/DevToolsConnection.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>

#include "base/Json.hpp"
#include "net/NativeWebSocket.hpp"

namespace daridu {
namespace {

using namespace std::chrono_literals;

// How long one turn of the connection's loop runs before the stop and deadline are looked at.
constexpr auto kTurn = 20ms;
constexpr std::string_view kBrowserPathPrefix = "/devtools/browser/";

// Only letters, digits and '-', '_', '/' and '.' are allowed, so a path read from the file cannot
// bring spaces, queries or control characters into the request target.
bool isPathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '/' || c == '.';
}

// Uses the error's "message" string when there is one; an error that is not a map, has no message,
// or has a non-string message gives the generic text.
std::string describeError(const DynamicValue* error) {
    const DynamicMap* map = error ? error->asMap() : nullptr;
    const DynamicValue* message = map ? map->find("message") : nullptr;
    return message && message->asString() ? *message->asString() : "DevTools error";
}

}  // namespace

Result<DevToolsEndpoint> readDevToolsActivePort(const std::string& profileFolder) {
    const std::string file = profileFolder + "/DevToolsActivePort";
    std::ifstream in(file);
    if (!in) return Error{"no " + file};
    std::string portLine;
    std::string path;
    std::getline(in, portLine);
    std::getline(in, path);
    DevToolsEndpoint endpoint;
    unsigned port = 0;
    // The number must fill the whole first line: "9222" passes, while "9222 " and "" fail the end
    // check. "0" and "70000" parse but fail the range check.
    const auto [end, ec] =
        std::from_chars(portLine.data(), portLine.data() + portLine.size(), port);
    // "/devtools/browser/ab-12" passes, while "/devtools/browser/../x" is refused for its "..".
    const bool pathOk = path.starts_with(kBrowserPathPrefix) && path.size() < 256 &&
                        path.find("..") == std::string::npos &&
                        std::all_of(path.begin(), path.end(), isPathCharacter);
    if (ec != std::errc() || end != portLine.data() + portLine.size() || port == 0 ||
        port > 65535 || !pathOk)
        return Error{file + " holds no DevTools port and path"};
    endpoint.port = static_cast<std::uint16_t>(port);
    endpoint.path = std::move(path);
    return endpoint;
}

DevToolsConnection::DevToolsConnection(const DevToolsEndpoint& endpoint, BrowserCall call)
    : call_(std::move(call)) {
    // Loopback only, whatever the file said: the endpoint gives a port and a path, never a host.
    WebSocketUrl url{.secure = false,
                     .host = "127.0.0.1",
                     .port = std::to_string(endpoint.port),
                     .target = endpoint.path};
    // The socket is created on loop_, so start only queues the connect; it proceeds when a later
    // send or receive runs the loop.
    socket_ = nativeWebSocketFactory(loop_)(url);
    socket_->start();
}

// A close frame is sent only on a connection that neither failed nor was abandoned, and 50 ms of
// loop time lets it leave. Otherwise the socket is simply dropped.
DevToolsConnection::~DevToolsConnection() {
    if (socket_ && !failure_ && !abandoned_) {
        socket_->close(1000);
        loop_.run_for(std::chrono::milliseconds(50));
    }
    socket_.reset();
}

bool DevToolsConnection::givenUp() const {
    return call_.stop.stop_requested() || std::chrono::steady_clock::now() >= call_.deadline;
}

std::int64_t DevToolsConnection::sendCommand(std::string_view method, DynamicMap params,
                                             std::string_view sessionId) {
    // Ids start at 1 and count every command, including those from send, so ids never repeat
    // within a connection.
    const std::int64_t id = ++nextId_;
    DynamicMap message{{"id", id}, {"method", std::string(method)}, {"params", std::move(params)}};
    if (!sessionId.empty()) message.set("sessionId", std::string(sessionId));
    socket_->sendText(encodeJson(message).value_or("{}"), [this](std::optional<std::string> error) {
        if (error && !failure_) failure_ = *error;
    });
    return id;
}

void DevToolsConnection::send(std::string_view method, DynamicMap params,
                              std::string_view sessionId) {
    // Does nothing after a failure. The answer to this id is later skipped by call, which ignores
    // ids that are not its own.
    if (failure_) return;
    (void)sendCommand(method, std::move(params), sessionId);
    // Long enough for the frame to leave over loopback.
    loop_.restart();
    loop_.run_for(std::chrono::milliseconds(5));
}

Result<DynamicMap> DevToolsConnection::nextMessage() {
    if (failure_) return Error{*failure_};
    if (abandoned_) return Error{"timed out"};
    // Shared with the receive: a call that gives up leaves it pending.
    auto received = std::make_shared<std::optional<WebSocketClient::ReceiveOutcome>>();
    socket_->receive(
        [received](WebSocketClient::ReceiveOutcome message) { *received = std::move(message); });
    auto& outcome = *received;
    // Each turn runs the loop for at most 20 ms, so a deadline or stop is noticed about one turn
    // after it happens.
    while (!outcome && !failure_) {
        if (givenUp()) {
            // The receive stays pending, so nothing more is read; commands can still go out.
            abandoned_ = true;
            return Error{call_.stop.stop_requested() ? "stopped" : "timed out"};
        }
        loop_.restart();
        loop_.run_one_for(kTurn);
    }
    if (!outcome) return Error{*failure_};
    if (const auto* failed = std::get_if<WebSocketClient::Failure>(&*outcome)) {
        failure_ = failed->description;
        return Error{*failure_};
    }
    const auto* text = std::get_if<WebSocketClient::TextMessage>(&*outcome);
    // A binary frame, or text that is not a JSON object, ends the connection for every later call.
    auto value = text ? parseJson(text->text) : std::nullopt;
    if (!value || !value->asMap()) {
        failure_ = "the browser answered something that is not DevTools JSON";
        return Error{*failure_};
    }
    return std::move(*value->asMap());
}

Result<DynamicMap> DevToolsConnection::call(std::string_view method, DynamicMap params,
                                            std::string_view sessionId) {
    if (failure_) return Error{*failure_};
    const std::int64_t id = sendCommand(method, std::move(params), sessionId);
    for (;;) {
        auto message = nextMessage();
        if (!message) return message.error();
        const DynamicValue* answerId = message->find("id");
        if (!answerId) {
            // Events are kept only up to 1000; any beyond that are dropped.
            if (events_.size() < 1000) events_.push_back(std::move(*message));
            continue;
        }
        if (answerId->asInteger() != id) continue;
        if (const DynamicValue* error = message->find("error")) return Error{describeError(error)};
        const DynamicValue* result = message->find("result");
        // A missing or non-object "result" gives an empty map, not an error.
        if (!result || !result->asMap()) return DynamicMap{};
        return std::move(*result->asMap());
    }
}

Result<DynamicMap> DevToolsConnection::waitForEvent(std::string_view method, std::string_view key,
                                                    std::string_view value) {
    auto matches = [&](const DynamicMap& message) {
        const DynamicValue* name = message.find("method");
        const DynamicValue* params = message.find("params");
        if (!name || !name->asString() || *name->asString() != method || !params ||
            !params->asMap())
            return false;
        const DynamicValue* field = params->asMap()->find(key);
        return field && field->asString() && *field->asString() == value;
    };
    // Stored events are searched first, oldest first, and the one that matches is removed.
    for (auto it = events_.begin(); it != events_.end(); ++it)
        if (matches(*it)) {
            DynamicMap found = std::move(*it);
            events_.erase(it);
            return found;
        }
    // Unlike call, messages read here that do not match are dropped rather than kept.
    for (;;) {
        auto message = nextMessage();
        if (!message) return message.error();
        if (matches(*message)) return std::move(*message);
    }
}

}  // namespace daridu
