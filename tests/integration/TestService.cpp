/*
 * Runs a WebSocketServer whose events are all recorded per connection, so tests can inspect
 * targets, texts, binary frames, pings, close codes and failed handshakes afterwards. Each
 * connection id is used as an index into records_, which grows by one slot when a connection
 * opens.
 */
#include "TestService.hpp"

namespace daridu::testing {

TestService::TestService(boost::asio::io_context& loop, std::optional<TlsIdentity> tls)
    : server_(loop, recordingEvents(), {.tls = std::move(tls)}) {}

service::WebSocketServer::Events TestService::recordingEvents() {
    service::WebSocketServer::Events e;
    // Appending here relies on ids being handed out as 0, 1, 2 in the order connections open; any
    // later event for an id with no slot throws from at().
    e.opened = [this](std::size_t) { records_.emplace_back(); };
    e.serverName = [this](std::size_t id, std::string_view name) {
        records_.at(id).serverName = name;
    };
    e.upgrading = [this](std::size_t id, std::string_view target) {
        records_.at(id).target = target;
    };
    e.text = [this](std::size_t id, std::string_view text) {
        records_.at(id).texts.emplace_back(text);
        // onText is passed the stored copy, so it can keep a reference to a text that outlives the
        // server's view.
        if (onText) onText(id, records_.at(id).texts.back());
    };
    e.binary = [this](std::size_t id) { ++records_.at(id).binaryFrames; };
    e.ping = [this](std::size_t id) {
        records_.at(id).pings.push_back(std::chrono::steady_clock::now());
    };
    e.ended = [this](std::size_t id, std::optional<std::uint16_t> code) {
        records_.at(id).ended = true;
        // ended becomes true even with no close code; closeCode is only set when the peer sent
        // one.
        if (code) records_.at(id).closeCode = code;
    };
    e.handshakeFailed = [this] { ++failedHandshakes_; };
    return e;
}

}  // namespace daridu::testing
