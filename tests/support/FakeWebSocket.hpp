/*
 * Each connection the factory makes shares one FakeConnection record with its FakeWebSocket, so
 * the test keeps reading and driving that record after the manager has taken ownership of the
 * socket. Sends finish at once without error and are kept in order, each ping is counted and
 * answered with pingError, and each close records its code. receive only stores its callback; the
 * test answers it later through deliver or deliverText, and one delivery answers one receive.
 */
#pragma once
// A WebSocket stand-in that records what the manager sends and lets a test deliver messages.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/WebSocketClient.hpp"

namespace daridu::test {

struct FakeConnection {
    WebSocketUrl url;
    bool started = false;
    std::vector<std::string> sent;
    std::vector<std::uint16_t> closes;
    int pings = 0;
    std::function<void(WebSocketClient::ReceiveOutcome)> pendingReceive;
    std::optional<std::string> pingError;

    // Hands an outcome to the pending receive, if one is waiting.
    bool deliver(WebSocketClient::ReceiveOutcome outcome) {
        if (!pendingReceive) return false;
        // The callback is moved out and the slot cleared before the call, so a callback that calls
        // receive again stores its new callback without it being wiped afterwards.
        auto callback = std::move(pendingReceive);
        pendingReceive = nullptr;
        callback(std::move(outcome));
        return true;
    }
    bool deliverText(std::string text) {
        return deliver(WebSocketClient::TextMessage{std::move(text)});
    }
};

class FakeWebSocket final : public WebSocketClient {
  public:
    explicit FakeWebSocket(std::shared_ptr<FakeConnection> c) : c_(std::move(c)) {}
    void start() override { c_->started = true; }
    void sendText(std::string text, Completion done) override {
        c_->sent.push_back(std::move(text));
        done(std::nullopt);
    }
    void receive(std::function<void(ReceiveOutcome)> done) override {
        c_->pendingReceive = std::move(done);
    }
    void ping(Completion pong) override {
        ++c_->pings;
        // An empty pingError answers the ping without error, the same way sendText completes.
        pong(c_->pingError);
    }
    void close(std::uint16_t code) override { c_->closes.push_back(code); }

  private:
    std::shared_ptr<FakeConnection> c_;
};

// Creates FakeWebSockets and keeps every connection's record, oldest first.
struct FakeNetwork {
    std::vector<std::shared_ptr<FakeConnection>> connections;

    WebSocketFactory factory() {
        return [this](const WebSocketUrl& url) -> std::unique_ptr<WebSocketClient> {
            auto c = std::make_shared<FakeConnection>();
            c->url = url;
            connections.push_back(c);
            return std::make_unique<FakeWebSocket>(c);
        };
    }
    FakeConnection& last() { return *connections.back(); }
};

}  // namespace daridu::test
