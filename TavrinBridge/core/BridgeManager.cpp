#include "core/BridgeManager.hpp"

#include <openssl/rand.h>

#include <boost/asio/post.hpp>
#include <boost/uuid/random_generator.hpp>
#include <cctype>
#include <exception>
#include <mutex>

#include "base/Json.hpp"
#include "base/Log.hpp"

namespace daridu {
namespace {

boost::uuids::uuid newUuid() {
    thread_local boost::uuids::random_generator generator;
    return generator();
}

constexpr std::string_view kNotAvailable = "Not available yet: ";

}  // namespace

BridgeManager::BridgeManager(boost::asio::io_context& loop, Options options)
    : loop_(loop),
      platform_(std::move(options.platform)),
      handlers_(std::move(options.handlers)),
      webSockets_(std::move(options.webSockets)),
      timings_(options.timings),
      stopHandlers_(std::move(options.stopHandlers)),
      activityTimer_(loop),
      connectionId_(newUuid()),
      reconnectTimer_(loop) {
    loadSettings();
    if (isPaired_) connect();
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
    observers_.push_back(std::move(observer));
}

void BridgeManager::changed() {
    if (observers_.empty()) return;
    boost::asio::post(loop_, [this, alive = life()] {
        if (alive.expired()) return;
        for (const auto& observer : observers_) observer();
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

// --- keep-awake and login item ---

void BridgeManager::setKeepAwake(bool on) {
    keepAwake_ = on;
    changed();
    boost::asio::post(loop_, [this, alive = life()] {
        if (alive.expired()) return;
        const auto it = handlers_.find(std::string_view("system.keep_awake"));
        if (it == handlers_.end()) return;
        ActionParams params{{"enable", DynamicValue(keepAwake_)}};
        // The result, error included, is of no interest here.
        runHandler(&it->second, "system.keep_awake", std::move(params), [](ActionResult) {});
    });
    saveSettings();
}

void BridgeManager::setLaunchAtLogin(bool on) {
    launchAtLogin_ = on;
    changed();
    if (platform_.loginItems) {
        // Whatever the login-item service answers, the switch keeps the chosen value.
        if (on)
            platform_.loginItems->registerApp();
        else
            platform_.loginItems->unregisterApp();
    }
    saveSettings();
}

// --- settings ---

void BridgeManager::loadSettings() {
    auto& defaults = *platform_.defaults;
    const auto readBool = [&](std::string_view key) -> std::optional<bool> {
        const auto v = defaults.object(key);
        if (!v) return std::nullopt;
        return v->asBool();
    };
    const auto readString = [&](std::string_view key) -> std::optional<std::string> {
        const auto v = defaults.object(key);
        if (!v || !v->asString()) return std::nullopt;
        return *v->asString();
    };

    setPaired(readBool("isPaired").value_or(false));
    userId_ = readString("userId");

    bridgeToken_ = platform_.credentials ? platform_.credentials->read() : std::nullopt;
    if (!bridgeToken_) {
        // A credential left in the plain defaults by an older version moves to the secure store.
        if (auto legacy = readString("bridgeToken")) {
            bridgeToken_ = std::move(legacy);
            if (platform_.credentials) platform_.credentials->write(*bridgeToken_);
            defaults.remove("bridgeToken");
            defaults.synchronize();
        }
    }

    setServerUrl(readString("serverUrl").value_or(std::string(kDefaultServerUrl)));
    for (const Toggle toggle : kAllToggles) {
        // Present under the key (whatever it holds): its boolean reading; absent: on.
        const auto stored = defaults.object(toggleKey(toggle));
        setShare(toggle, stored ? stored->asBool().value_or(false) : true);
    }
    setUnrestrictedMode(readBool("unrestrictedMode").value_or(false));
    setKeepAwake(readBool("keepAwake").value_or(false));
    const bool enabled =
        platform_.loginItems && platform_.loginItems->status() == LoginItems::Status::Enabled;
    setLaunchAtLogin(enabled);
}

void BridgeManager::saveSettings() {
    auto& defaults = *platform_.defaults;
    defaults.set("isPaired", DynamicValue(isPaired_));
    if (userId_)
        defaults.set("userId", DynamicValue(*userId_));
    else
        defaults.remove("userId");
    if (platform_.credentials) {
        if (bridgeToken_)
            platform_.credentials->write(*bridgeToken_);
        else
            platform_.credentials->remove();
    }
    defaults.set("serverUrl", DynamicValue(serverUrl_));
    for (const Toggle toggle : kAllToggles)
        defaults.set(toggleKey(toggle), DynamicValue(share(toggle)));
    defaults.set("unrestrictedMode", DynamicValue(unrestrictedMode_));
    defaults.set("keepAwake", DynamicValue(keepAwake_));
    defaults.synchronize();
}

// --- pairing ---

std::string BridgeManager::makePairingCode() {
    // 256 is a multiple of 32, so taking each byte modulo 32 is exactly uniform.
    static_assert(256 % kPairingAlphabet.size() == 0);
    unsigned char bytes[6];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::terminate();  // no secure randomness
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
    if (webSocket_) sendJSON(DynamicMap{{"type", "disconnect"}});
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
    connectionId_ = newUuid();
    if (!webSocket_) return;
    webSocket_->start();
    sendJSON(DynamicMap{{"type", isPaired_ ? "auth" : "pair"},
                        {"token", DynamicValue(bridgeToken_.value_or(""))},
                        {"code", DynamicValue(pairingCode_)}});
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

// --- protocol ---

void BridgeManager::sendJSON(const DynamicMap& message) {
    auto text = encodeJson(DynamicValue(message));
    if (!text || !webSocket_) return;
    webSocket_->sendText(std::move(*text), [](std::optional<std::string> error) {
        if (error) logLine("WS send error: " + *error);
    });
}

void BridgeManager::handleMessage(std::string_view text) {
    const auto parsed = parseJson(text);
    if (!parsed || !parsed->isMap()) return;
    const DynamicMap& message = *parsed->asMap();
    const auto stringMember = [&](std::string_view key) -> std::optional<std::string> {
        const auto* v = message.find(key);
        if (!v || !v->asString()) return std::nullopt;
        return *v->asString();
    };
    const auto type = stringMember("type");
    if (!type) return;

    if (*type == "paired") {
        setConnected(true);
        setPaired(true);
        userId_ = stringMember("userId");
        bridgeToken_ = stringMember("token");
        setPairingCode("");
        saveSettings();
    } else if (*type == "request") {
        startRequestTask(stringMember("id").value_or(""), stringMember("action").value_or(""),
                         *parsed);
    } else if (*type == "authenticated") {
        setConnected(true);
        setPaired(true);
    } else if (*type == "error") {
        forgetPairing();
        disconnect();
    }
}

// --- dispatch ---

void BridgeManager::startRequestTask(std::string id, std::string action,
                                     const DynamicValue& message) {
    startActivity(action);
    ActionParams params;
    if (const auto* p = message.asMap()->find("params"); p && p->asMap())
        params = ActionParams(*p->asMap());

    // The first of handler and timer decides the response; the other is dropped.
    struct Race {
        explicit Race(boost::asio::io_context& loop) : timer(loop) {}
        boost::asio::steady_timer timer;
        bool decided = false;
    };
    auto race = std::make_shared<Race>(loop_);
    auto finish = [this, race, id = std::move(id)](ActionResult result) {
        if (race->decided) return;
        race->decided = true;
        race->timer.cancel();
        sendJSON(DynamicMap{
            {"type", "response"}, {"id", DynamicValue(id)}, {"data", std::move(result)}});
        clearActivityAfterDelay();
    };
    race->timer.expires_after(timings_.requestTimeout);
    race->timer.async_wait([alive = life(), finish](boost::system::error_code ec) mutable {
        if (ec || alive.expired()) return;
        finish(errorResult(std::string(kTimeoutMessage)));
    });
    handleRequest(action, std::move(params), std::move(finish));
}

void BridgeManager::handleRequest(std::string_view action, ActionParams params,
                                  std::function<void(ActionResult)> done) {
    const ActionRow* row = findAction(action);
    if (!row) return done(errorResult("Unknown action: " + std::string(action)));
    if (row->toggle && !share(*row->toggle))
        return done(errorResult(std::string(toggleRefusal(*row->toggle))));
    if (!row->unrestrictedMessage.empty() && !unrestrictedMode_)
        return done(errorResult(std::string(row->unrestrictedMessage)));

    const auto it = handlers_.find(row->action);
    if (it == handlers_.end())
        return done(errorResult(std::string(kNotAvailable) + std::string(action)));

    if (!row->fallback) {
        runHandler(&it->second, std::string(action), std::move(params), std::move(done));
        return;
    }
    const Fallback fallback = *row->fallback;
    runHandler(
        &it->second, std::string(action), std::move(params),
        [this, fallback, done = std::move(done)](ActionResult result) mutable {
            if (!isFailure(result) || !platform_.isAccessibilityTrusted())
                return done(std::move(result));
            logLine("[Daridu] Primary failed, trying Accessibility fallback for " +
                    std::string(fallback.word) + " in " + std::string(fallback.app));
            const auto readUi = handlers_.find(std::string_view("ax.read_ui"));
            if (readUi == handlers_.end())
                return done(errorResult(std::string(kNotAvailable) + "ax.read_ui"));
            ActionParams uiParams{{"app", DynamicValue(fallback.app)}, {"depth", DynamicValue(5)}};
            runHandler(&readUi->second, "ax.read_ui", std::move(uiParams), std::move(done));
        });
}

void BridgeManager::runHandler(const ActionHandler* handler, std::string action,
                               ActionParams params, std::function<void(ActionResult)> done) {
    pool_.submit([this, alive = life(), handler, action = std::move(action),
                  params = std::move(params), done = std::move(done)]() mutable {
        ActionResult result;
        try {
            result = (*handler)(params);
        } catch (const std::exception& e) {
            // Handlers report failures as results; this only guards against the unexpected.
            result = errorResult(action + " failed: " + e.what());
        }
        boost::asio::post(loop_,
                          [alive, done = std::move(done), result = std::move(result)]() mutable {
                              if (alive.expired()) return;
                              done(std::move(result));
                          });
    });
}

// --- activity indicator ---

std::string BridgeManager::displayText(std::string_view action) {
    std::string text(action);
    bool inWord = false;
    for (char& c : text) {
        if (c == '.') c = ' ';
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalpha(u)) {
            c = static_cast<char>(inWord ? std::tolower(u) : std::toupper(u));
            inWord = true;
        } else {
            inWord = false;
        }
    }
    return text;
}

void BridgeManager::startActivity(std::string_view action) {
    setActive(true);
    setLastAction(displayText(action));
    ++activityGeneration_;  // a reset already pending no longer happens
    activityTimer_.cancel();
}

void BridgeManager::clearActivityAfterDelay() {
    activityTimer_.cancel();
    const auto generation = ++activityGeneration_;
    activityTimer_.expires_after(timings_.activityReset);
    activityTimer_.async_wait([this, alive = life(), generation](boost::system::error_code) {
        if (alive.expired() || generation != activityGeneration_) return;
        setActive(false);
        setLastAction("");
    });
}

}  // namespace daridu
