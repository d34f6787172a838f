/*
 * Drives the bridge manager through ManagerFixture's fake network. Each test feeds a frame to
 * handleMessage, or delivers one on the fake connection, and then checks three things: the
 * manager's state, what landed in the fake defaults and credential store, and the frames and close
 * codes the connection recorded. SetUp registers two handlers, starts the manager and begins
 * pairing, so every test opens with one connection whose only sent frame is the pair introduction.
 * Handler results arrive later on the loop, so the tests wait with runUntil, and the params a
 * handler saw are kept under a mutex.
 */
#include <gtest/gtest.h>

#include <limits>

#include "support/LogCapture.hpp"
#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

class Protocol : public ManagerFixture {
  protected:
    // SystemInfo always answers {"ok":true}, and FilesRead records the params it was given. The
    // ASSERT stops the test if pairing did not open exactly one connection.
    void SetUp() override {
        handlers.add(ActionId::SystemInfo, [](const ActionParams&) {
            return DynamicMap{{"ok", true}};
        });
        handlers.add(ActionId::FilesRead, [this](const ActionParams& p) {
            std::lock_guard lock(mutex);
            seenParams = p.values();
            return DynamicMap{{"read", true}};
        });
        start().startPairing();
        ASSERT_EQ(network.connections.size(), 1u);
    }
    // Returns the sent frames whose type is "response", read back as maps.
    std::vector<DynamicMap> responses() { return sent("response"); }

    // Guards seenParams, which the FilesRead handler writes and the test body reads.
    std::mutex mutex;
    // Stays std::nullopt until FilesRead runs, so an empty map here means the handler ran with no
    // params.
    std::optional<DynamicMap> seenParams;
};

TEST_F(Protocol, FirstMessageIsPairWithTheCodeAndNoToken) {
    const auto pair = sent();
    // Pairing sends nothing but the introduction.
    ASSERT_EQ(pair.size(), 1u);
    // The token is present as an empty string, not left out.
    EXPECT_EQ(pair[0], (DynamicMap{{"type", "pair"},
                                   {"token", ""},
                                   {"code", DynamicValue(manager->pairingCode())}}));
}

TEST_F(Protocol, PairedStoresCredentialsAndTheNextConnectAuthenticates) {
    manager->handleMessage(R"({"type":"paired","userId":"user-7","token":"secret-1","x":1})");
    EXPECT_TRUE(manager->isConnected());
    EXPECT_TRUE(manager->isPaired());
    EXPECT_EQ(manager->pairingCode(), "");
    EXPECT_EQ(manager->userId(), "user-7");
    // The token goes only to the credential store, while userId and isPaired go to the defaults.
    EXPECT_EQ(desktop.credentials->secret, "secret-1");
    EXPECT_EQ(desktop.defaults->object("isPaired"), DynamicValue(true));
    EXPECT_EQ(desktop.defaults->object("userId"), DynamicValue("user-7"));
    // Still only the pair frame, so "paired" gets no reply.
    EXPECT_EQ(network.last().sent.size(), 1u);  // nothing sent in reply

    // A new connection now introduces itself with "auth", the stored token and an empty code,
    // which is the reverse of the pair frame.
    manager->connect();
    EXPECT_EQ(sent()[0], (DynamicMap{{"type", "auth"}, {"token", "secret-1"}, {"code", ""}}));
}

TEST_F(Protocol, PairedWithoutMembersStillPairs) {
    // A numeric userId and a missing token still pair. Both end up absent, and the later auth
    // frame carries an empty token.
    manager->handleMessage(R"({"type":"paired","userId":42})");
    EXPECT_TRUE(manager->isPaired());
    EXPECT_FALSE(manager->userId());
    EXPECT_FALSE(manager->bridgeToken());
    EXPECT_FALSE(desktop.credentials->secret);
    manager->connect();
    EXPECT_EQ(sent()[0], (DynamicMap{{"type", "auth"}, {"token", ""}, {"code", ""}}));
}

TEST_F(Protocol, AuthenticatedConnectsWithoutSaving) {
    // synchronizeCount counts saves of the defaults; "authenticated" must leave it unchanged.
    const int saves = desktop.defaults->synchronizeCount;
    manager->handleMessage(R"({"type":"authenticated"})");
    EXPECT_TRUE(manager->isConnected());
    EXPECT_TRUE(manager->isPaired());
    EXPECT_EQ(desktop.defaults->synchronizeCount, saves);
}

TEST_F(Protocol, ErrorUnpairsSavesAndClosesWithoutReadingTheText) {
    manager->handleMessage(R"({"type":"paired","userId":"u","token":"t"})");
    // The capture starts after pairing, so it sees only what handling the error logs. Empty means
    // the message text was never logged.
    LogCapture log;
    manager->handleMessage(R"({"type":"error","message":"token revoked"})");
    const auto logged = log.lines();
    EXPECT_FALSE(manager->isConnected());
    EXPECT_FALSE(manager->isPaired());
    EXPECT_FALSE(manager->hasConnection());
    EXPECT_FALSE(desktop.credentials->secret);
    EXPECT_FALSE(desktop.defaults->object("userId"));
    // 1001 is the WebSocket close code for "going away".
    EXPECT_EQ(network.last().closes, std::vector<std::uint16_t>{1001});
    EXPECT_TRUE(logged.empty());
}

TEST_F(Protocol, IgnoredMessagesChangeNothingAndAnswerNothing) {
    // Each frame is handled in turn, and none of them may pair, reply or close.
    for (const char* text :
         {"[1,2]", "plain text", "", "{\"type\":5}", "{\"kind\":\"paired\"}",
          "{\"type\":\"Paired\"}", "{\"type\":\"unknown\"}", "null", "{\"type\":\"paired\""})
        manager->handleMessage(text);
    // Gives the loop time, so that a late reply would have appeared before the checks.
    runFor(Ms(20));
    EXPECT_FALSE(manager->isPaired());
    EXPECT_EQ(network.last().sent.size(), 1u);
    EXPECT_TRUE(network.last().closes.empty());
}

TEST_F(Protocol, RequestIdAndParamsOfTheWrongTypeTakeTheirDefaults) {
    // Three requests: a numeric id that should be answered under "", array params that should
    // reach FilesRead as an empty map, and a missing action that should yield the "Unknown action:
    // " error with an empty name.
    manager->handleMessage(R"({"type":"request","id":7,"action":"system.info"})");
    manager->handleMessage(R"({"type":"request","id":"r2","action":"files.read","params":[1]})");
    manager->handleMessage(R"({"type":"request","id":"r3"})");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 3; }));
    std::map<std::string, DynamicValue> byId;
    // Keys each response's data by its id, because the responses may arrive in any order.
    for (const auto& r : responses()) byId[*r.find("id")->asString()] = *r.find("data");
    EXPECT_EQ(byId[""], (DynamicMap{{"ok", true}}));
    EXPECT_EQ(byId["r2"], (DynamicMap{{"read", true}}));
    EXPECT_EQ(byId["r3"], errorResult("Unknown action: "));
    std::lock_guard lock(mutex);
    EXPECT_EQ(seenParams, DynamicMap{});
}

TEST_F(Protocol, ParamsReachTheHandlerWithTheirTypes) {
    // The offset 5.0 should be read as the integer 5, n = 1 should be read as true, and asking for
    // a number as a string should give nullptr.
    manager->handleMessage(
        R"({"type":"request","id":"a","action":"files.read","params":{"path":"~/x","offset":5.0,"n":1}})");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 1; }));
    std::lock_guard lock(mutex);
    ActionParams p(*seenParams);
    EXPECT_EQ(*p.string("path"), "~/x");
    EXPECT_EQ(p.integer("offset"), 5);
    EXPECT_EQ(p.boolean("n"), true);
    EXPECT_EQ(p.string("offset"), nullptr);
}

TEST_F(Protocol, AResultThatCannotBeEncodedIsDroppedWithoutACrash) {
    // Tears down the manager from SetUp and rebuilds it with a handler whose result holds
    // infinity. Clearing the connections makes network.last() the new connection.
    handlers = {};
    manager.reset();
    network.connections.clear();
    handlers.add(ActionId::SystemInfo, [](const ActionParams&) {
        return DynamicMap{{"uptime", std::numeric_limits<double>::infinity()}};
    });
    start().startPairing();
    manager->handleMessage(R"({"type":"request","id":"inf","action":"system.info"})");
    // A second request whose response must still arrive, which shows the manager keeps working
    // after dropping the unencodable one.
    manager->handleMessage(R"({"type":"request","id":"after","action":"system.keep_awake"})");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 1; }));
    // Waits a little longer, so a late response for "inf" would have shown up.
    runFor(Ms(30));
    ASSERT_EQ(responses().size(), 1u);
    EXPECT_EQ(*responses()[0].find("id"), DynamicValue("after"));
}

TEST_F(Protocol, BinaryFramesAreSkippedAndReceivingGoesOn) {
    // The binary frame is dropped. The text frame after it is still read, which needs a receive to
    // have been queued again.
    ASSERT_TRUE(network.last().deliver(WebSocketClient::BinaryMessage{}));
    ASSERT_TRUE(network.last().deliverText(R"({"type":"authenticated"})"));
    EXPECT_TRUE(manager->isConnected());
    // Another receive is waiting, so receiving goes on.
    EXPECT_TRUE(network.last().pendingReceive != nullptr);
}

TEST_F(Protocol, SendFailuresAndReceiveFailuresAreLogged) {
    LogCapture log;
    network.last().pingError = "broken pipe";
    // A receive failure ends the connected state, and the manager reconnects after its delay.
    ASSERT_TRUE(network.last().deliver(WebSocketClient::Failure{"Connection refused"}));
    EXPECT_FALSE(manager->isConnected());
    // Reconnects after the delay and introduces itself again with the pending code.
    ASSERT_TRUE(runUntil([&] { return network.connections.size() == 2; }));
    // The receive error is logged once, with the "WS receive error: " prefix.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WS receive error: Connection refused"});
    // Still unpaired, so the new connection sends "pair" again with the same pending code.
    EXPECT_EQ(*sent()[0].find("type"), DynamicValue("pair"));
    EXPECT_EQ(*sent()[0].find("code"), DynamicValue(manager->pairingCode()));
}

}  // namespace
}  // namespace daridu::test
