#include "core/BridgeManager.hpp"

#include <unistd.h>

#include <boost/uuid/random_generator.hpp>
#include <exception>

#include "base/Log.hpp"
#include "core/Protocol.hpp"

namespace daridu {
boost::uuids::uuid BridgeManager::newConnectionId() {
    thread_local boost::uuids::random_generator generator;
    return generator();
}

// --- pairing ---

std::string BridgeManager::makePairingCode() {
    // 256 is a multiple of 32, so taking each byte modulo 32 is exactly uniform.
    static_assert(256 % kPairingAlphabet.size() == 0);
    // The kernel's generator (getentropy is getrandom on Linux, and POSIX elsewhere): no crypto
    // library mapped for six bytes. It waits only until the generator is first seeded, early in
    // boot, and never returns fewer bytes than asked.
    unsigned char bytes[6];
    if (::getentropy(bytes, sizeof bytes) != 0) std::terminate();  // no secure randomness
    std::string code;
    for (unsigned char b : bytes) code.push_back(kPairingAlphabet[b % kPairingAlphabet.size()]);
    return code;
}

void BridgeManager::startPairing() {
    setPairingCode(makePairingCode());
    connect();
}

void BridgeManager::forgetPairing() {
    setConnected(false);
    setPaired(false);
    bridgeToken_.reset();
    userId_.reset();
    setPairingCode("");
    saveSettings();
}

void BridgeManager::unpair() {
    if (webSocket_) sendJSON(protocol::disconnect());
    disconnect();
    setPaired(false);
    userId_.reset();
    bridgeToken_.reset();
    setPairingCode("");
    saveSettings();
}

// --- connection ---

void BridgeManager::connect() {
    const auto url = parseWebSocketUrl(serverUrl_);
    if (!url) return;
    // A connection still open is closed, so that only one ever talks to the service.
    if (webSocket_) webSocket_->close(kGoingAway);
    webSocket_ = webSockets_ ? webSockets_(*url) : nullptr;
    connectionId_ = newConnectionId();
    if (!webSocket_) return;
    webSocket_->start();
    sendJSON(protocol::introduction(isPaired_, bridgeToken_.value_or(""), pairingCode_));
    listenForMessages(connectionId_);
    startPing(connectionId_);
}

void BridgeManager::disconnect() {
    // A reconnect still pending would undo the close (an unpaired agent would connect again).
    reconnectTimer_.cancel();
    if (webSocket_) webSocket_->close(kGoingAway);
    webSocket_.reset();
    setConnected(false);
}

void BridgeManager::listenForMessages(boost::uuids::uuid id) {
    if (!webSocket_ || id != connectionId_) return;
    webSocket_->receive([this, alive = life(), id](WebSocketClient::ReceiveOutcome outcome) {
        if (alive.expired()) return;
        onReceive(id, std::move(outcome));
    });
}

void BridgeManager::onReceive(boost::uuids::uuid id, WebSocketClient::ReceiveOutcome outcome) {
    // A connection this agent has already replaced or closed ends its loop quietly.
    if (id != connectionId_ || !webSocket_) return;
    if (const auto* failure = std::get_if<WebSocketClient::Failure>(&outcome)) {
        logLine("WS receive error: " + failure->description);
        setConnected(false);
        reconnectAfterDelay(id);
        return;
    }
    if (const auto* text = std::get_if<WebSocketClient::TextMessage>(&outcome))
        handleMessage(text->text);
    listenForMessages(id);
}

void BridgeManager::reconnectAfterDelay(boost::uuids::uuid failed) {
    reconnectTimer_.expires_after(timings_.reconnectDelay);
    reconnectTimer_.async_wait([this, alive = life(), failed](boost::system::error_code ec) {
        // Cancelled: a disconnect (or a later failure's own wait) took over.
        if (alive.expired() || ec == boost::asio::error::operation_aborted) return;
        // A connect made in the meantime (a new pairing, say) already replaced the failed one.
        if (connectionId_ != failed) return;
        connect();
    });
}

void BridgeManager::startPing(boost::uuids::uuid id) {
    if (!webSocket_ || connectionId_ != id) return;
    auto timer = std::make_shared<boost::asio::steady_timer>(loop_, timings_.pingInterval);
    timer->async_wait([this, alive = life(), id, timer](boost::system::error_code) {
        if (alive.expired()) return;
        if (connectionId_ != id || !webSocket_) return;
        webSocket_->ping([](std::optional<std::string> error) {
            if (error) logLine("Ping failed: " + *error);
        });
        startPing(id);
    });
}

}  // namespace daridu
