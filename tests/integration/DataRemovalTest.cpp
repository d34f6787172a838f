// "Disconnect and remove Daridu data" against the development service's real endpoint: the
// agent is forgotten there and unpaired here only on a 2xx answer; every failure says why and
// keeps the pairing.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <optional>

#include "ConnectionRig.hpp"
#include "net/HttpPost.hpp"
#include "support/TempDir.hpp"
#include "tools/devservice/DevService.hpp"
#include "ui/model/DataRemoval.hpp"

namespace daridu::testing {
namespace {

using devservice::DevService;
using ui::RemovalOutcome;

// Checks which addresses parseHttpUrl accepts and how it splits them into scheme, host, port and
// target.
TEST(DataRemoval, OnlyHttpAddressesWithAHostParse) {
    const auto url = parseHttpUrl("http://127.0.0.1:8765/api/bridge/disconnect");
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->secure);
    EXPECT_EQ(url->host, "127.0.0.1");
    EXPECT_EQ(url->port, "8765");
    EXPECT_EQ(url->target, "/api/bridge/disconnect");
    // The scheme is matched without regard to case, and an https address with no port is given
    // port 443.
    const auto secure = parseHttpUrl("HTTPS://tavrin.ai/api/bridge/disconnect");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->secure);
    EXPECT_EQ(secure->port, "443");
    // Rejected in turn: no scheme, a bare word before the path, a scheme other than http or https,
    // an empty host, user info, port 0 and a space in the host.
    for (const char* bad :
         {"/api/bridge/disconnect", "garbage/api/bridge/disconnect", "ftp://h/api", "http:///api",
          "http://user@h/api", "http://h:0/a", "http://h b/api"})
        EXPECT_FALSE(parseHttpUrl(bad)) << bad;
}

// Adds to ConnectionRig a temporary folder for the service's data, the lines the service says, and
// a service that tests start only when they need one.
struct RemovalRig : ConnectionRig {
    test::TempDir dir;
    std::vector<std::string> said;
    // Stays empty unless startService runs; serviceUrl dereferences it, so it must not be called
    // before then.
    std::optional<DevService> service;

    void startService() {
        DevService::Options options;
        options.dataFolder = dir / "service";
        // The service's messages go into `said` instead of being printed, and the service picks
        // its own port, which serviceUrl reads back.
        service.emplace(loop, options, [this](const std::string& text) { said.push_back(text); });
    }
    std::string serviceUrl() const {
        // Removal has to reach the service from this websocket address, so its HTTP request goes
        // to the same host and port.
        return "ws://127.0.0.1:" + std::to_string(service->port()) + "/bridge";
    }

    // A manager with this stored pairing and address that never connects (no network).
    BridgeManager& startOffline(const std::string& serverUrl, const std::string& token) {
        // The pairing is stored before the manager is built, so the new manager starts paired with
        // this token and address.
        storePairing(serverUrl, token);
        BridgeManager::Options options;
        options.platform = desktop.platform();
        options.timings = timings;
        manager = std::make_unique<BridgeManager>(loop, std::move(options));
        return *manager;
    }

    // Drives the loop until removeData reports once; if it never does, the failed expectation is
    // recorded and a default-constructed outcome is returned, so the test can go on.
    RemovalOutcome remove(ui::RemovalOptions options = {}) {
        std::optional<RemovalOutcome> outcome;
        ui::removeData(loop, *manager, options, [&](RemovalOutcome o) { outcome = std::move(o); });
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(RemovalOutcome{});
    }
};

// Pairs through the service's prompt and then removes the data; success needs the local unpairing
// and the service's store dropping the agent.
TEST(DataRemoval, TheServiceForgetsThePairedAgentAndTheAgentUnpairs) {
    RemovalRig rig;
    rig.startService();
    BridgeManager& manager = rig.start();
    manager.setServerUrl(rig.serviceUrl());
    manager.startPairing();
    ASSERT_TRUE(rig.runUntil([&] { return rig.service->pairingPending(); }));
    // An empty answer from enterCode means the service accepted the code.
    EXPECT_EQ(rig.service->enterCode(manager.pairingCode()), "");
    ASSERT_TRUE(rig.runUntil([&] { return manager.isPaired() && manager.isConnected(); }));
    ASSERT_EQ(rig.service->agents().agents().size(), 1u);
    // Copied now, because a successful removal clears the manager's token while the later checks
    // still need it.
    const std::string token = *manager.bridgeToken();

    const RemovalOutcome outcome = rig.remove();
    EXPECT_TRUE(outcome.removed);
    EXPECT_EQ(outcome.message, "Daridu disconnected and data removed.");
    EXPECT_FALSE(manager.isPaired());
    EXPECT_FALSE(manager.bridgeToken());
    EXPECT_TRUE(rig.service->agents().agents().empty());
    // The old credential no longer maps to any user on the service.
    EXPECT_FALSE(rig.service->agents().userFor(token));
    // The credential is never written to the log.
    for (const auto& line : rig.log.lines()) EXPECT_EQ(line.find(token), std::string::npos);
}

TEST(DataRemoval, AnUnknownOrMissingCredentialIs401AndThePairingStays) {
    // Two tokens the service never issued: 64 characters of 'a' and an empty one; each gets 401,
    // and the outcome message carries that status.
    for (const std::string token : {std::string(64, 'a'), std::string()}) {
        RemovalRig rig;
        rig.startService();
        // The manager never connects, so the service first sees this token in the removal request.
        BridgeManager& manager = rig.startOffline(rig.serviceUrl(), token);
        const RemovalOutcome outcome = rig.remove();
        EXPECT_FALSE(outcome.removed);
        EXPECT_EQ(outcome.message, "Error: server returned 401. Try from the dashboard instead.");
        EXPECT_TRUE(manager.isPaired()) << token;
    }
}

// The service answers only the disconnect path; a POST to any other path gets 404, sent here with
// httpPost directly.
TEST(DataRemoval, TheServiceAnswersOtherPathsWith404) {
    RemovalRig rig;
    rig.startService();
    std::optional<Result<unsigned>> status;
    HttpPostRequest request;
    request.url = *parseHttpUrl("http://127.0.0.1:" + std::to_string(rig.service->port()) +
                                "/api/bridge/other");
    httpPost(rig.loop, request, [&](Result<unsigned> r) { status = std::move(r); });
    ASSERT_TRUE(rig.runUntil([&] { return status.has_value(); }));
    // A 404 still comes back as a successful Result holding the status; the Result holds an error
    // only when the exchange itself fails.
    ASSERT_TRUE(*status) << status->error().description;
    EXPECT_EQ(**status, 404u);
}

TEST(DataRemoval, UnreachableInvalidAndSilentServersEachSayWhyAndKeepThePairing) {
    // A separate context used only to find a free port; it is never run.
    boost::asio::io_context scratch;
    // A port nothing listens on: bound and closed again.
    unsigned short closedPort = 0;
    {
        // Port 0 lets the system choose a free port; the acceptor closes at the end of the block,
        // leaving a port that refuses connections.
        boost::asio::ip::tcp::acceptor a(scratch, {boost::asio::ip::make_address("127.0.0.1"), 0});
        closedPort = a.local_endpoint().port();
    }
    struct Case {
        std::string serverUrl;
        std::string messageStart;
    };
    // Only the start of each message is fixed, because the rest comes from the error text; the
    // unresolvable host is checked by the "Error: " prefix alone.
    const std::vector<Case> cases = {
        {"ws://127.0.0.1:" + std::to_string(closedPort) + "/bridge", "Error: Connection refused"},
        {"", "Error: invalid server URL"},
        {"garbage", "Error: invalid server URL"},
        {"ftp://host/bridge", "Error: invalid server URL"},
        {"ws://no-such-host.invalid/bridge", "Error: "},
    };
    // Each case gets a fresh rig, so no pairing or loop state carries over from the case before.
    for (const Case& c : cases) {
        RemovalRig rig;
        BridgeManager& manager = rig.startOffline(c.serverUrl, "secret-credential");
        const RemovalOutcome outcome = rig.remove();
        EXPECT_FALSE(outcome.removed) << c.serverUrl;
        EXPECT_TRUE(outcome.message.starts_with(c.messageStart))
            << c.serverUrl << ": " << outcome.message;
        EXPECT_TRUE(manager.isPaired()) << c.serverUrl;
    }

    // A server that answers something other than HTTP: status 0, and the pairing stays.
    {
        RemovalRig rig;
        // Bound on the rig's own loop, so it accepts while remove() drives that loop.
        boost::asio::ip::tcp::acceptor other(rig.loop,
                                             {boost::asio::ip::make_address("127.0.0.1"), 0});
        boost::asio::ip::tcp::socket peer(rig.loop);
        const std::string garbage = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
        // Once the client connects, non-HTTP bytes are written back; no HTTP status can be read
        // from them, and the outcome reports status 0.
        other.async_accept(peer, [&](const boost::system::error_code& ec) {
            if (!ec) boost::asio::write(peer, boost::asio::buffer(garbage));
        });
        BridgeManager& manager = rig.startOffline(
            "ws://127.0.0.1:" + std::to_string(other.local_endpoint().port()) + "/bridge", "x");
        EXPECT_EQ(rig.remove().message,
                  "Error: server returned 0. Try from the dashboard instead.");
        EXPECT_TRUE(manager.isPaired());
    }

    // A server that closes without answering: the exchange failed.
    {
        RemovalRig rig;
        boost::asio::ip::tcp::acceptor closing(rig.loop,
                                               {boost::asio::ip::make_address("127.0.0.1"), 0});
        boost::asio::ip::tcp::socket peer(rig.loop);
        // Closing right after the accept ends the exchange with no reply, so the message must be
        // an exchange error and never a "server returned" status.
        closing.async_accept(peer, [&](const boost::system::error_code& ec) {
            if (!ec) peer.close();
        });
        BridgeManager& manager = rig.startOffline(
            "ws://127.0.0.1:" + std::to_string(closing.local_endpoint().port()) + "/bridge", "x");
        const RemovalOutcome outcome = rig.remove();
        EXPECT_TRUE(outcome.message.starts_with("Error: ")) << outcome.message;
        EXPECT_EQ(outcome.message.find("server returned"), std::string::npos) << outcome.message;
        EXPECT_TRUE(manager.isPaired());
    }

    // A service that accepts and never answers: the limit ends the request.
    RemovalRig rig;
    boost::asio::ip::tcp::acceptor silent(rig.loop,
                                          {boost::asio::ip::make_address("127.0.0.1"), 0});
    boost::asio::ip::tcp::socket held(rig.loop);
    // The accepted socket stays open in `held` and is never written to, so only the timeout can
    // end the request.
    silent.async_accept(held, [](const boost::system::error_code&) {});
    BridgeManager& manager = rig.startOffline(
        "ws://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/bridge", "x");
    // A 300 ms limit keeps the test short; as with every other failure, the pairing survives the
    // timeout.
    const RemovalOutcome outcome = rig.remove({.timeout = std::chrono::milliseconds(300)});
    EXPECT_EQ(outcome.message, "Error: The request timed out.");
    EXPECT_TRUE(manager.isPaired());
}

}  // namespace
}  // namespace daridu::testing
