// The connection to the service on real sockets: pairing, authentication, requests, failures
// and reconnects, pings, and closing.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ConnectionRig.hpp"
#include "TestService.hpp"

namespace daridu::testing {
namespace {

using namespace std::chrono_literals;

// Answers every introduction the way the real service does.
void answerIntroductions(TestService& service) {
    // The service is captured by reference, so the handler is valid only while that local
    // TestService lives. Any message type other than pair or auth gets no reply from it.
    service.onText = [&service](std::size_t i, const std::string& text) {
        const auto type = typeOf(text);
        if (type == "pair")
            service.send(i, R"({"type":"paired","userId":"user-7","token":"secret-token"})");
        else if (type == "auth")
            service.send(i, R"({"type":"authenticated"})");
    };
}

TEST(Connection, PairingStoresTheCredentialAndTheNextConnectionAuthenticatesWithIt) {
    ConnectionRig rig;
    TestService service(rig.loop);
    answerIntroductions(service);
    auto& manager = rig.start();
    manager.setServerUrl(service.url());
    manager.startPairing();
    // The code is read before the loop runs, because a successful pairing clears it, as the check
    // further down expects.
    const std::string code = manager.pairingCode();

    ASSERT_TRUE(rig.runUntil([&] { return manager.isPaired() && manager.isConnected(); }));
    const auto& first = service.connection(0);
    EXPECT_EQ(first.target, "/bridge");
    ASSERT_EQ(first.texts.size(), 1u);
    EXPECT_EQ(typeOf(first.texts[0]), "pair");
    EXPECT_EQ(member(first.texts[0], "code"), code);
    // member gives "" for an absent or non-string member, so this checks that the pair message
    // carries no token.
    EXPECT_EQ(member(first.texts[0], "token"), "");
    EXPECT_EQ(rig.desktop.credentials->secret, "secret-token");
    EXPECT_EQ(*rig.desktop.defaults->values.find("userId")->asString(), "user-7");
    EXPECT_EQ(manager.pairingCode(), "");

    // The service goes away and comes back: the agent presents what it stored.
    service.stop();
    // Waiting for the receive error makes sure the agent has seen the drop, so what follows is a
    // real reconnect.
    ASSERT_TRUE(rig.runUntil([&] { return rig.log.count("WS receive error: ") >= 1; }));
    EXPECT_FALSE(manager.isConnected());
    service.restart();
    ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));
    const auto& again = service.connection(service.connectionCount() - 1);
    ASSERT_EQ(again.texts.size(), 1u);
    EXPECT_EQ(typeOf(again.texts[0]), "auth");
    EXPECT_EQ(member(again.texts[0], "token"), "secret-token");
    EXPECT_EQ(member(again.texts[0], "code"), "");
}

TEST(Connection, ErrorMessageForgetsThePairingAndClosesWithGoingAway) {
    ConnectionRig rig;
    TestService service(rig.loop);
    rig.storePairing(service.url(), "old-token");
    // Whatever the agent sends first, the service answers with an error message.
    service.onText = [&service](std::size_t i, const std::string&) {
        service.send(i, R"({"type":"error","message":"Bridge token revoked"})");
    };
    auto& manager = rig.start();

    ASSERT_TRUE(rig.runUntil([&] {
        return service.connectionCount() == 1 && service.connection(0).closeCode.has_value();
    }));
    EXPECT_EQ(*service.connection(0).closeCode, 1001);
    EXPECT_FALSE(manager.isPaired());
    EXPECT_FALSE(manager.hasConnection());
    EXPECT_FALSE(rig.desktop.credentials->secret.has_value());
    // The service's message text never appears in the log.
    EXPECT_EQ(rig.log.count("Bridge token revoked"), 0u);
}

TEST(Connection, ResponsesGoOutInTheOrderTheirHandlingEnds) {
    ConnectionRig rig;
    std::promise<void> releaseSlow;
    auto slowMayFinish = releaseSlow.get_future().share();
    // The shared_future is copied into the handler while the promise stays with the test. If
    // handlers ran on the loop thread, this wait would block the loop and the fast response could
    // never arrive first.
    rig.handlers.add(ActionId::SystemInfo, [slowMayFinish](const ActionParams&) -> ActionResult {
        slowMayFinish.wait();
        return DynamicMap{{"which", "slow"}};
    });
    rig.handlers.add(ActionId::SystemScreenshot, [](const ActionParams&) -> ActionResult {
        return DynamicMap{{"which", "fast"}};
    });
    TestService service(rig.loop);
    rig.storePairing(service.url(), "t");
    answerIntroductions(service);
    auto& manager = rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));

    service.send(0, R"({"type":"request","id":"slow-1","action":"system.info","params":{}})");
    service.send(0, R"({"type":"request","id":"fast-2","action":"system.screenshot"})");
    const auto& record = service.connection(0);
    ASSERT_TRUE(rig.runUntil([&] { return record.texts.size() == 2; }));
    EXPECT_EQ(member(record.texts[1], "id"), "fast-2");

    releaseSlow.set_value();
    ASSERT_TRUE(rig.runUntil([&] { return record.texts.size() == 3; }));
    // The full text is compared, which also pins the response's member order and shape.
    EXPECT_EQ(record.texts[2], R"({"type":"response","id":"slow-1","data":{"which":"slow"}})");
}

TEST(Connection, BinaryFramesAreSkippedAndTheNextTextIsHandled) {
    ConnectionRig rig;
    TestService service(rig.loop);
    rig.storePairing(service.url(), "t");
    auto& manager = rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return service.connectionCount() == 1; }));
    // A three-byte binary frame comes before the text; the manager must skip it, still handle the
    // next text and log no receive error.
    service.sendBinary(0, std::string("\x00\x01\x02", 3));
    service.send(0, R"({"type":"authenticated"})");
    ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));
    EXPECT_EQ(rig.log.count("WS receive error: "), 0u);
}

TEST(Connection, ServiceDownIsRetriedAtTheReconnectDelayUntilItIsBack) {
    ConnectionRig rig;
    TestService service(rig.loop);
    answerIntroductions(service);
    rig.storePairing(service.url(), "kept-token");
    auto& manager = rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));

    service.stop();
    ASSERT_TRUE(rig.runUntil([&] { return rig.log.count("WS receive error: ") >= 3; }));
    EXPECT_FALSE(manager.isConnected());
    const auto errors = rig.log.starting("WS receive error: ");
    // Three errors give two gaps, and each gap must be at least the reconnect delay.
    for (std::size_t i = 1; i < errors.size(); ++i)
        EXPECT_GE(errors[i].at - errors[i - 1].at, rig.timings.reconnectDelay);

    // The count is taken before the restart, so the check below proves a new connection was made.
    const std::size_t before = service.connectionCount();
    service.restart();
    ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));
    const auto& back = service.connection(service.connectionCount() - 1);
    EXPECT_GT(service.connectionCount(), before);
    EXPECT_EQ(typeOf(back.texts.at(0)), "auth");
    EXPECT_EQ(member(back.texts.at(0), "token"), "kept-token");
}

TEST(Connection, PingsFollowTheIntervalAndTwoConnectsLeaveOneLoop) {
    ConnectionRig rig;
    rig.timings.pingInterval = 100ms;
    TestService service(rig.loop);
    answerIntroductions(service);
    rig.storePairing(service.url(), "t");
    auto& manager = rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));

    // Two connects in the same turn: a loop left behind would ping in step with the new one.
    // (The first of the two is abandoned before it reaches the service.)
    manager.connect();
    manager.connect();
    const auto current = [&]() -> const TestService::Connection& {
        return service.connection(service.connectionCount() - 1);
    };
    ASSERT_TRUE(rig.runUntil(
        [&] { return service.connectionCount() >= 2 && current().pings.size() >= 4; }));
    const auto& pings = current().pings;
    // A second ping loop left running would ping in step with this one and give gaps near zero.
    // Half the 100 ms interval, 50 ms, catches that while allowing for timer jitter.
    for (std::size_t i = 1; i < pings.size(); ++i)
        EXPECT_GE(pings[i] - pings[i - 1], rig.timings.pingInterval / 2) << "ping " << i;
    const std::size_t last = service.connectionCount() - 1;
    // The original connection closes with 1001 (going away), and every connection between it and
    // the newest one has ended.
    ASSERT_TRUE(rig.runUntil([&] { return service.connection(0).ended; }));
    EXPECT_EQ(service.connection(0).closeCode, 1001);
    for (std::size_t i = 1; i < last; ++i) EXPECT_TRUE(service.connection(i).ended);
    EXPECT_EQ(rig.log.count("Ping failed: "), 0u);
    // Each connection introduced itself exactly once.
    for (std::size_t i = 0; i <= last; ++i) {
        const auto& texts = service.connection(i).texts;
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return typeOf(t) == "auth"; }),
                  1)
            << "connection " << i;
    }
}

TEST(Connection, UnpairSendsDisconnectThenClosesWithGoingAway) {
    ConnectionRig rig;
    TestService service(rig.loop);
    answerIntroductions(service);
    rig.storePairing(service.url(), "t");
    auto& manager = rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));

    manager.unpair();
    EXPECT_FALSE(manager.isPaired());
    const auto& record = service.connection(0);
    ASSERT_TRUE(rig.runUntil([&] { return record.ended; }));
    // The texts are the auth and then the disconnect, sent before the close.
    ASSERT_EQ(record.texts.size(), 2u);
    EXPECT_EQ(record.texts[1], R"({"type":"disconnect"})");
    EXPECT_EQ(record.closeCode, 1001);
    EXPECT_FALSE(rig.desktop.credentials->secret.has_value());
}

TEST(Connection, UnpairWhileWaitingToReconnectStaysIdle) {
    ConnectionRig rig;
    TestService service(rig.loop);
    rig.storePairing(service.url(), "t");
    // With the service stopped, the first attempt fails and arms the reconnect wait.
    service.stop();  // nobody listens: the first attempt fails
    auto& manager = rig.start();
    ASSERT_TRUE(rig.runUntil([&] { return rig.log.count("WS receive error: ") == 1; }));

    manager.unpair();
    service.restart();
    // Bounded wait for something that must not happen: several reconnect delays pass quietly.
    const auto until = std::chrono::steady_clock::now() + 5 * rig.timings.reconnectDelay;
    // The result is ignored on purpose: the condition is only time passing. Five reconnect delays
    // give any wrongly armed retry time to show up.
    rig.runUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(service.connectionCount(), 0u);
    EXPECT_EQ(rig.log.count("WS receive error: "), 1u);
    EXPECT_FALSE(manager.hasConnection());
}

TEST(Connection, InvalidServerUrlMakesNoConnectionAndNoLogLine) {
    ConnectionRig rig;
    auto& manager = rig.start();
    manager.setServerUrl("not a url");
    manager.startPairing();
    EXPECT_EQ(manager.pairingCode().size(), 6u);
    EXPECT_FALSE(manager.hasConnection());
    rig.loop.restart();
    // poll runs only handlers that are already ready, without waiting, so anything queued by the
    // bad URL would have logged by now.
    rig.loop.poll();
    EXPECT_EQ(rig.log.count(""), 0u);
}

}  // namespace
}  // namespace daridu::testing
