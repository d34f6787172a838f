#include "core/BridgeManager.hpp"

#include <boost/asio/post.hpp>

namespace daridu {

BridgeManager::BridgeManager(boost::asio::io_context& loop, Options options)
    : loop_(loop),
      platform_(std::move(options.platform)),
      handlers_(std::move(options.handlers)),
      webSockets_(std::move(options.webSockets)),
      timings_(options.timings),
      stopHandlers_(std::move(options.stopHandlers)),
      activityTimer_(loop),
      connectionId_(newConnectionId()),
      reconnectTimer_(loop),
      deadlines_(loop, timings_.requestTimeout),
      pool_(std::move(options.workers)) {
    loadSettings();
    // A paired agent introduces itself with its credential: when the store has not answered
    // yet, the connection waits for it.
    if (isPaired_) {
        if (bridgeToken_.known())
            connect();
        else
            connectOnceCredentialKnown_ = true;
    }
}

BridgeManager::~BridgeManager() {
    // Callbacks still queued on the loop see the expired life handle and do nothing.
    life_.reset();
    // Running handlers return promptly; the worker pool then joins them.
    stopHandlers_.request_stop();
    reconnectTimer_.cancel();
    activityTimer_.cancel();
}

boost::asio::io_context& BridgeManager::mainLoop() {
    static boost::asio::io_context loop;
    return loop;
}

void BridgeManager::addObserver(Observer observer) {
    if (observers_.empty()) observedState_ = makeSnapshot();
    observers_.push_back(std::move(observer));
}

SnapshotPtr BridgeManager::snapshot() const {
    return std::make_shared<const BridgeSnapshot>(makeSnapshot());
}

BridgeSnapshot BridgeManager::makeSnapshot() const {
    BridgeSnapshot s;
    s.isConnected = isConnected_;
    s.isPaired = isPaired_;
    s.pairingCode = pairingCode_;
    s.serverUrl = serverUrl_;
    s.isActive = isActive_;
    s.lastAction = lastAction_;
    s.shares = shares_;
    s.unrestrictedMode = unrestrictedMode_;
    s.keepAwake = keepAwake_;
    s.launchAtLogin = launchAtLogin_;
    s.userId = userId_;
    return s;
}

void BridgeManager::post(std::function<void(BridgeManager&)> command) {
    boost::asio::post(loop_, [this, alive = life(), command = std::move(command)] {
        if (!alive.expired()) command(*this);
    });
}

void BridgeManager::changed() {
    if (observers_.empty()) return;
    auto now = std::make_shared<BridgeSnapshot>(makeSnapshot());
    now->changes = BridgeSnapshot::differences(observedState_, *now);
    observedState_ = *now;
    boost::asio::post(loop_, [this, alive = life(), now = SnapshotPtr(std::move(now))] {
        if (alive.expired()) return;
        for (const auto& observer : observers_) observer(now);
    });
}

// --- plain stores ---

void BridgeManager::setServerUrl(std::string url) {
    serverUrl_ = std::move(url);
    changed();
}

void BridgeManager::setShare(Toggle toggle, bool on) {
    shares_[static_cast<std::size_t>(toggle)] = on;
    changed();
}

void BridgeManager::setUnrestrictedMode(bool on) {
    unrestrictedMode_ = on;
    changed();
}

void BridgeManager::setConnected(bool on) {
    isConnected_ = on;
    changed();
}

void BridgeManager::setPaired(bool on) {
    isPaired_ = on;
    changed();
}

void BridgeManager::setPairingCode(std::string code) {
    pairingCode_ = std::move(code);
    changed();
}

void BridgeManager::setActive(bool on) {
    isActive_ = on;
    changed();
}

void BridgeManager::setLastAction(std::string text) {
    lastAction_ = std::move(text);
    changed();
}

}  // namespace daridu
