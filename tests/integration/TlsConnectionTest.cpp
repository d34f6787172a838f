// wss:// against a test service whose certificate is trusted, untrusted, or for another name.

#include <gtest/gtest.h>

#include "ConnectionRig.hpp"
#include "TestCertificates.hpp"
#include "TestService.hpp"

namespace daridu::testing {
namespace {

struct TlsCase {
    const char* name;
    bool signedByTrustedAuthority;
    std::vector<std::string> certificateNames;
    const char* host;  // what the agent's URL names
    bool connects;
};

void PrintTo(const TlsCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsConnection : public ::testing::TestWithParam<TlsCase> {};

TEST_P(TlsConnection, VerifiesChainAndHostName) {
    const TlsCase& c = GetParam();
    static const TestCertificateAuthority trusted("Daridu Test Trusted CA");
    static const TestCertificateAuthority unknown("Daridu Test Unknown CA");
    const auto& issuer = c.signedByTrustedAuthority ? trusted : unknown;

    ConnectionRig rig;
    rig.webSocketOptions.extraTrustAnchorsPem = trusted.certificatePem();
    TestService service(rig.loop, issuer.issue(c.certificateNames));
    service.onText = [&service](std::size_t i, const std::string& text) {
        if (typeOf(text) == "auth") service.send(i, R"({"type":"authenticated"})");
    };
    rig.storePairing(service.url(c.host), "tls-token");
    auto& manager = rig.start();

    if (c.connects) {
        ASSERT_TRUE(rig.runUntil([&] { return manager.isConnected(); }));
        const auto& record = service.connection(0);
        EXPECT_EQ(member(record.texts.at(0), "token"), "tls-token");
        // SNI carries a host name, never an address.
        EXPECT_EQ(record.serverName, std::string(c.host) == "localhost" ? "localhost" : "");
        EXPECT_EQ(rig.log.count("WS receive error: "), 0u);
    } else {
        // Refused like any failed connection, and retried.
        ASSERT_TRUE(rig.runUntil([&] {
            return rig.log.count("WS receive error: ") >= 2 && service.failedHandshakes() >= 2;
        }));
        EXPECT_EQ(service.connectionCount(), 0u);
        EXPECT_FALSE(manager.isConnected());
        EXPECT_NE(rig.log.starting("WS receive error: ")[0].text.find("certificate"),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, TlsConnection,
    ::testing::Values(
        TlsCase{"TrustedByName", true, {"DNS:localhost"}, "localhost", true},
        TlsCase{"TrustedByAddress", true, {"IP:127.0.0.1"}, "127.0.0.1", true},
        TlsCase{"UnknownAuthority", false, {"DNS:localhost", "IP:127.0.0.1"}, "localhost", false},
        TlsCase{"OtherHostName", true, {"DNS:service.example"}, "localhost", false},
        TlsCase{"NameButNotAddress", true, {"DNS:localhost"}, "127.0.0.1", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace daridu::testing
