/*
 * Checks how the bridge manager loads, keeps and saves its settings through ManagerFixture's fake
 * desktop, which has a defaults store, a credential store and login items. A test seeds the
 * defaults with store, builds the manager with start, and then reads the getters, what stored
 * returns and the frames on the fake network. Observers, posted commands and action handlers run
 * later on the loop, so those are waited for with runUntil. SlowStore holds the credential store's
 * reads, so tests can act before it answers and release it with answer.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

class Settings : public ManagerFixture {
  protected:
    // Returns std::nullopt when the key is absent.
    std::optional<DynamicValue> stored(std::string_view key) {
        return desktop.defaults->object(key);
    }
    // Writes straight into the fake defaults, as if an earlier run had left the value there.
    void store(std::string key, DynamicValue v) { desktop.defaults->values.set(key, v); }
};

// With an empty store, every toggle is on, both modes are off and the URL is the default. Since
// the agent was never paired, no connection is made. Every key is written back except userId.
TEST_F(Settings, FirstStartWithEmptyStoreWritesEveryKeyButUserId) {
    auto& m = start();
    for (Toggle t : kAllToggles) EXPECT_TRUE(m.share(t)) << toggleKey(t);
    EXPECT_FALSE(m.unrestrictedMode());
    EXPECT_FALSE(m.keepAwake());
    EXPECT_FALSE(m.isPaired());
    EXPECT_EQ(m.serverUrl(), kDefaultServerUrl);
    // Never paired, so no connection is attempted.
    EXPECT_TRUE(network.connections.empty());  // never paired: no connection attempt

    for (const char* key : {"isPaired", "serverUrl", "shareMail", "shareCalendar", "shareReminders",
                            "shareContacts", "shareNotes", "shareFiles", "shareShell",
                            "shareBrowser", "unrestrictedMode", "keepAwake"})
        EXPECT_TRUE(stored(key).has_value()) << key;
    EXPECT_FALSE(stored("userId").has_value());
    EXPECT_EQ(stored("shareMail"), DynamicValue(true));
    EXPECT_EQ(stored("unrestrictedMode"), DynamicValue(false));
}

// A stored false keeps a toggle off, and a stored true turns the two modes on.
TEST_F(Settings, StoredFalseTogglesStayOffAndMissingKeysFallBack) {
    store("shareMail", false);
    store("shareShell", false);
    store("unrestrictedMode", true);
    store("keepAwake", true);
    {
        auto& m = start();
        EXPECT_FALSE(m.share(Toggle::Mail));
        EXPECT_FALSE(m.share(Toggle::Shell));
        EXPECT_TRUE(m.share(Toggle::Files));
        EXPECT_TRUE(m.unrestrictedMode());
        EXPECT_TRUE(m.keepAwake());
    }
    // Restart: still false. Then delete the keys: share turns on, Unrestricted Mode off.
    EXPECT_FALSE(start().share(Toggle::Mail));
    manager.reset();
    // With their keys removed, Mail falls back to on and Unrestricted Mode to off. Shell stays off
    // because its key is still there.
    desktop.defaults->remove("shareMail");
    desktop.defaults->remove("unrestrictedMode");
    auto& m = start();
    EXPECT_TRUE(m.share(Toggle::Mail));
    EXPECT_FALSE(m.share(Toggle::Shell));
    EXPECT_FALSE(m.unrestrictedMode());
}

// The key exists but holds the string "yes". It counts as present but not true, so the toggle is
// off instead of falling back to on.
TEST_F(Settings, AShareKeyHoldingANonBooleanIsPresentSoTheToggleIsOff) {
    store("shareNotes", "yes");
    EXPECT_FALSE(start().share(Toggle::Notes));
}

TEST_F(Settings, EmptyServerUrlStaysEmptyAndConnectsNowhere) {
    // An empty URL is kept as written, not replaced by the default. Even when paired the agent
    // connects nowhere, and startPairing still makes a six-character code.
    store("serverUrl", "");
    store("isPaired", true);
    auto& m = start();
    EXPECT_EQ(m.serverUrl(), "");
    EXPECT_EQ(stored("serverUrl"), DynamicValue(""));
    EXPECT_TRUE(network.connections.empty());
    m.startPairing();
    EXPECT_EQ(m.pairingCode().size(), 6u);
    EXPECT_TRUE(network.connections.empty());
}

TEST_F(Settings, CredentialInDefaultsMovesToTheSecureStore) {
    // A token left in the defaults is moved into the credential store and deleted from the
    // defaults before it is used for auth.
    store("bridgeToken", "legacy-secret");
    store("isPaired", true);
    store("serverUrl", "ws://127.0.0.1:9/bridge");
    auto& m = start();
    EXPECT_EQ(m.bridgeToken(), "legacy-secret");
    EXPECT_EQ(desktop.credentials->secret, "legacy-secret");
    EXPECT_FALSE(stored("bridgeToken").has_value());
    // Paired: connects at once and presents the credential.
    ASSERT_EQ(network.connections.size(), 1u);
    const auto auth = sent("auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(*auth[0].find("token"), DynamicValue("legacy-secret"));
}

TEST_F(Settings, PairedWithoutCredentialPresentsAnEmptyOne) {
    // A paired agent with no credential still connects and sends auth with an empty token.
    store("isPaired", true);
    store("serverUrl", "ws://127.0.0.1:9/bridge");
    start();
    const auto auth = sent("auth");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0], (DynamicMap{{"type", "auth"}, {"token", ""}, {"code", ""}}));
}

TEST_F(Settings, PairingCodesUseTheAlphabetAndDiffer) {
    const std::regex shape("^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{6}$");
    std::set<std::string> codes;
    for (int i = 0; i < 2000; ++i) {
        const auto code = BridgeManager::makePairingCode();
        ASSERT_TRUE(std::regex_match(code, shape)) << code;
        codes.insert(code);
    }
    // The expected number of colliding pairs is 2000·1999/2 / 32^6 ≈ 0.002, so allowing up to ten
    // repeats leaves a wide margin.
    EXPECT_GT(codes.size(), 1990u);  // 32^6 possibilities: repeats are rare
}

TEST_F(Settings, EverySymbolOfTheAlphabetTurnsUpAboutEquallyOften) {
    std::map<char, int> counts;
    constexpr int kCodes = 32000;
    for (int i = 0; i < kCodes; ++i)
        for (char c : BridgeManager::makePairingCode()) ++counts[c];
    // 32 keys means every symbol turned up at least once.
    ASSERT_EQ(counts.size(), 32u);
    // 32000 codes × 6 symbols = 192000 symbols, or 6000 per symbol. The allowed ±600 is about
    // eight standard deviations, since sqrt(6000·31/32) ≈ 76.
    const double expected = kCodes * 6 / 32.0;  // 6000 per symbol
    for (const auto& [c, n] : counts) EXPECT_NEAR(n, expected, expected * 0.1) << c;
}

TEST_F(Settings, EachPairingSendsItsOwnCodeOnANewConnection) {
    auto& m = start();
    // Every startPairing opens its own connection, and the earlier one is closed with 1001.
    m.startPairing();
    const auto first = m.pairingCode();
    m.startPairing();
    ASSERT_EQ(network.connections.size(), 2u);
    const auto codeSent = [](const FakeConnection& c) {
        // Reads the code from the first raw frame sent on that connection.
        return *parseJson(c.sent.at(0))->asMap()->find("code")->asString();
    };
    EXPECT_EQ(codeSent(*network.connections[0]), first);
    EXPECT_EQ(codeSent(*network.connections[1]), m.pairingCode());
    EXPECT_EQ(network.connections[0]->closes, std::vector<std::uint16_t>{1001});
}

TEST_F(Settings, UnpairForgetsPairingButKeepsTheChoices) {
    store("isPaired", true);
    store("userId", "u-1");
    store("shareMail", false);
    store("unrestrictedMode", true);
    store("keepAwake", true);
    store("serverUrl", "ws://127.0.0.1:9/bridge");
    desktop.credentials->secret = "tok";
    auto& m = start();
    // unpair clears the code, the user, the credential and the paired flag, and keeps the toggles,
    // modes and URL in both memory and the defaults.
    m.unpair();
    EXPECT_FALSE(m.isPaired());
    EXPECT_FALSE(m.isConnected());
    EXPECT_EQ(m.pairingCode(), "");
    EXPECT_FALSE(m.userId());
    EXPECT_FALSE(desktop.credentials->secret);
    EXPECT_FALSE(stored("userId"));
    EXPECT_EQ(stored("isPaired"), DynamicValue(false));
    EXPECT_FALSE(m.share(Toggle::Mail));
    EXPECT_TRUE(m.unrestrictedMode());
    EXPECT_TRUE(m.keepAwake());
    EXPECT_EQ(m.serverUrl(), "ws://127.0.0.1:9/bridge");
    EXPECT_EQ(stored("shareMail"), DynamicValue(false));
    // The service heard "disconnect" before the close with "going away".
    ASSERT_FALSE(network.last().sent.empty());
    EXPECT_EQ(network.last().sent.back(), R"({"type":"disconnect"})");
    EXPECT_EQ(network.last().closes, std::vector<std::uint16_t>{1001});
}

TEST_F(Settings, ObserversRunOnTheLoopAfterEveryAssignment) {
    auto& m = start();
    std::vector<SnapshotPtr> seen;
    m.addObserver([&](const SnapshotPtr& s) { seen.push_back(s); });
    // An observer is called for every assignment, even when the value does not change. In that
    // case its changes set is empty.
    m.setShare(Toggle::Mail, true);  // same value still notifies
    m.setServerUrl("ws://x/bridge");
    // Observers run later on the loop, never inside the setter.
    EXPECT_TRUE(seen.empty());  // not synchronously
    ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }));
    // Each observer is given the state right after its assignment and what it changed.
    EXPECT_TRUE(seen[0]->changes.empty());
    EXPECT_EQ(seen[0]->serverUrl, kDefaultServerUrl);
    FieldSet url;
    url.add(Field::ServerUrl);
    EXPECT_EQ(seen[1]->changes, url);
    EXPECT_EQ(seen[1]->serverUrl, "ws://x/bridge");
}

// startPairing and the "paired" frame should produce four notifications in order: the new code,
// connected, paired, and then the code cleared together with the user id.
TEST_F(Settings, ObserversSeeTheStateOfEachAssignmentInTurn) {
    auto& m = start();
    std::vector<SnapshotPtr> seen;
    m.addObserver([&](const SnapshotPtr& s) { seen.push_back(s); });
    m.startPairing();
    m.handleMessage(R"({"type":"paired","userId":"u-9","token":"t"})");
    ASSERT_TRUE(runUntil([&] { return seen.size() == 4; }));
    // The code, then "paired": connected, paired, the code gone (with the user id by then).
    EXPECT_TRUE(seen[0]->changes.contains(Field::PairingCode));
    EXPECT_EQ(seen[0]->pairingCode.size(), 6u);
    EXPECT_TRUE(seen[1]->changes.contains(Field::IsConnected));
    EXPECT_TRUE(seen[2]->changes.contains(Field::IsPaired));
    EXPECT_TRUE(seen[2]->isPaired);
    EXPECT_TRUE(seen[3]->changes.contains(Field::PairingCode));
    EXPECT_TRUE(seen[3]->changes.contains(Field::UserId));
    EXPECT_EQ(seen[3]->userId, "u-9");
    EXPECT_EQ(seen[3]->pairingCode, "");
    // Snapshots stay as they were made.
    EXPECT_EQ(seen[0]->pairingCode.size(), 6u);
}

// The command is posted from another thread and must run on the loop. Here the loop is driven by
// runUntil on the test thread, so the ids match.
TEST_F(Settings, CommandsPostedFromAnotherThreadRunOnTheLoop) {
    auto& m = start();
    const auto loopThread = std::this_thread::get_id();
    std::optional<std::thread::id> ranOn;
    std::thread other([&] {
        m.post([&](BridgeManager& manager) {
            ranOn = std::this_thread::get_id();
            manager.setShare(Toggle::Shell, false);
        });
    });
    other.join();
    ASSERT_TRUE(runUntil([&] { return ranOn.has_value(); }));
    EXPECT_EQ(*ranOn, loopThread);
    EXPECT_FALSE(m.share(Toggle::Shell));
}

// A secure store that is slow to answer at start (an unlock prompt, a bus that hangs).
class SlowStore : public Settings {
  protected:
    // Set before start, so the manager's first credential read stays held.
    void SetUp() override { desktop.credentials->holdReads = true; }
    void answer() {
        desktop.credentials->answerHeldReads();
        // Gives the released answer time to reach the loop.
        runFor(Ms(20));  // the answer reaches the loop
    }
};

// No connection is made until the store answers. A save in the meantime writes the defaults but
// leaves the stored credential untouched.
TEST_F(SlowStore, APairedAgentConnectsOnceTheStoreAnswersAndSavesNothingOverIt) {
    store("isPaired", true);
    store("serverUrl", "ws://127.0.0.1:9/bridge");
    desktop.credentials->secret = "kept-token";
    auto& m = start();
    EXPECT_TRUE(network.connections.empty());
    m.setKeepAwake(true);  // a save while the store has not answered
    EXPECT_EQ(desktop.credentials->secret, "kept-token");
    EXPECT_EQ(stored("keepAwake"), DynamicValue(true));
    answer();
    ASSERT_EQ(network.connections.size(), 1u);
    EXPECT_EQ(sent("auth").at(0),
              (DynamicMap{{"type", "auth"}, {"token", "kept-token"}, {"code", ""}}));
}

TEST_F(SlowStore, WhatPairingOrUnpairingDecidedStandsOverALateAnswer) {
    desktop.credentials->secret = "stale";
    auto& m = start();
    m.startPairing();
    // Pairing writes "fresh" before the held read returns "stale", and the late answer must not
    // replace the token.
    m.handleMessage(R"({"type":"paired","userId":"u","token":"fresh"})");
    EXPECT_EQ(desktop.credentials->secret, "fresh");
    answer();
    EXPECT_EQ(m.bridgeToken(), "fresh");
    EXPECT_EQ(network.connections.size(), 1u);

    manager.reset();
    store("isPaired", true);
    auto& again = start();
    // Unpairing deletes the credential before the held read answers. The late answer must not
    // bring back a token, the paired state or a connection.
    again.unpair();
    EXPECT_FALSE(desktop.credentials->secret);
    answer();
    EXPECT_FALSE(again.bridgeToken());
    EXPECT_FALSE(again.isPaired());
    // Only the connection from the first half exists.
    EXPECT_TRUE(network.connections.size() == 1u);  // no connection for the unpaired agent
}

TEST_F(SlowStore, ALegacyCredentialMovesOverWhenTheStoreAnswersWithNone) {
    store("bridgeToken", "legacy-secret");
    auto& m = start();
    // The legacy key stays in the defaults until the store answers, and is moved only once the
    // answer turns out to hold no credential.
    EXPECT_TRUE(stored("bridgeToken").has_value());
    answer();
    EXPECT_EQ(m.bridgeToken(), "legacy-secret");
    EXPECT_EQ(desktop.credentials->secret, "legacy-secret");
    EXPECT_FALSE(stored("bridgeToken").has_value());
}

TEST_F(Settings, ShareAndUrlChangesReachTheStoreWithTheNextSave) {
    auto& m = start();
    // Share and URL changes are not saved right away. The setKeepAwake that follows writes them
    // along with its own change.
    m.setShare(Toggle::Files, false);
    m.setServerUrl("ws://example.test/bridge");
    EXPECT_EQ(stored("shareFiles"), DynamicValue(true));
    m.setKeepAwake(false);  // any save
    EXPECT_EQ(stored("shareFiles"), DynamicValue(false));
    EXPECT_EQ(stored("serverUrl"), DynamicValue("ws://example.test/bridge"));
}

TEST_F(Settings, KeepAwakeCallsTheHandlerWithEveryAssignmentAndSavesAtOnce) {
    std::vector<DynamicValue> calls;
    std::mutex mutex;
    handlers.add(ActionId::SystemKeepAwake, [&](const ActionParams& p) {
        std::lock_guard lock(mutex);
        calls.push_back(*p.value("enable"));
        // The handler's error result is ignored by the caller.
        return errorResult("ignored");
    });
    auto& m = start();
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard l(mutex);
        return calls.size() == 1;
    }));
    // Loading assigns the stored keepAwake, so the handler runs once at start with false.
    EXPECT_EQ(calls[0], DynamicValue(false));  // load assigns the stored value
    m.setKeepAwake(true);
    // The save happens inside setKeepAwake, before the handler runs on the loop.
    EXPECT_EQ(stored("keepAwake"), DynamicValue(true));  // before the handler runs
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard l(mutex);
        return calls.size() == 2;
    }));
    EXPECT_EQ(calls[1], DynamicValue(true));
}

TEST_F(Settings, LoginItemFollowsTheSwitchAndTheSystemStatus) {
    // A status of RequiresApproval makes the switch start off, and start calls unregister.
    desktop.loginItems->current = LoginItems::Status::RequiresApproval;
    auto& m = start();
    EXPECT_FALSE(m.launchAtLogin());
    EXPECT_EQ(desktop.loginItems->calls, std::vector<std::string>{"unregister"});

    desktop.loginItems->refuse = true;
    // The switch keeps a refused choice, but the next start reads the real status again. An
    // Enabled status turns the switch on and calls register.
    m.setLaunchAtLogin(true);
    EXPECT_TRUE(m.launchAtLogin());  // the switch keeps the choice even when refused
    manager.reset();
    EXPECT_FALSE(start().launchAtLogin());  // the next start reads the real status

    desktop.loginItems->refuse = false;
    desktop.loginItems->current = LoginItems::Status::Enabled;
    manager.reset();
    desktop.loginItems->calls.clear();
    EXPECT_TRUE(start().launchAtLogin());
    EXPECT_EQ(desktop.loginItems->calls, std::vector<std::string>{"register"});
}

}  // namespace
}  // namespace daridu::test
