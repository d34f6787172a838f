// Messages queued faster than the socket takes them go out joined into few writes: each must still
// arrive as its own message, whole and in order, over plain TCP and TLS, and every send reports
// its outcome once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectionRig.hpp"
#include "TestCertificates.hpp"
#include "TestService.hpp"
#include "net/NativeWebSocket.hpp"

namespace daridu::testing {
namespace {

// Small messages (joined), ones around the size where joining stops, and a large one (alone).
std::vector<std::string> queuedTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        std::string text = "{\"n\":" + std::to_string(i) + ",\"pad\":\"";
        const std::size_t pad = i % 50 == 7 ? 200'000 : i == 150 ? 3'000'000 : i % 13;
        text.append(pad, static_cast<char>('a' + i % 26));
        texts.push_back(text + "\"}");
    }
    return texts;
}

void sendsArriveWholeAndInOrder(bool tls) {
    static const TestCertificateAuthority authority("Daridu Test Queued CA");
    boost::asio::io_context loop;
    NativeWebSocketOptions options;
    std::optional<TlsIdentity> identity;
    if (tls) {
        options.extraTrustAnchorsPem = authority.certificatePem();
        identity = authority.issue({"IP:127.0.0.1"});
    }
    TestService service(loop, identity);
    auto url = parseWebSocketUrl(service.url());
    ASSERT_TRUE(url);
    auto client = nativeWebSocketFactory(loop, options)(*url);
    client->start();

    const auto texts = queuedTexts();
    std::size_t succeeded = 0, failed = 0;
    // Queued before the connection is open, so that they wait together.
    for (const auto& text : texts)
        client->sendText(text,
                         [&](std::optional<std::string> error) { ++(error ? failed : succeeded); });
    ASSERT_TRUE(runUntil(loop, [&] {
        return succeeded + failed == texts.size() && service.connectionCount() == 1 &&
               service.connection(0).texts.size() == texts.size();
    }));
    EXPECT_EQ(failed, 0u);
    EXPECT_TRUE(service.connection(0).texts == texts);

    // And once the queue has drained, a single message still goes out on its own.
    client->sendText("{\"last\":true}",
                     [&](std::optional<std::string> error) { ++(error ? failed : succeeded); });
    ASSERT_TRUE(
        runUntil(loop, [&] { return service.connection(0).texts.size() == texts.size() + 1; }));
    EXPECT_EQ(service.connection(0).texts.back(), "{\"last\":true}");
    client->close(1000);
    ASSERT_TRUE(runUntil(loop, [&] { return service.connection(0).ended; }));
    EXPECT_EQ(service.connection(0).closeCode, 1000);
}

TEST(QueuedSends, ArriveAsTheirOwnMessagesInOrderOverPlainTcp) {
    sendsArriveWholeAndInOrder(false);
}

TEST(QueuedSends, ArriveAsTheirOwnMessagesInOrderOverTls) {
    sendsArriveWholeAndInOrder(true);
}

}  // namespace
}  // namespace daridu::testing
