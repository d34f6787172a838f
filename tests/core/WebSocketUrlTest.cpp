#include <gtest/gtest.h>

#include "core/WebSocketClient.hpp"

namespace daridu::test {
namespace {

struct UrlCase {
    const char* text;
    std::optional<WebSocketUrl> expected;
};

WebSocketUrl url(bool secure, const char* host, const char* port, const char* target) {
    return WebSocketUrl{secure, host, port, target};
}

class WebSocketUrlParsing : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WebSocketUrlParsing, GivesHostPortAndTargetOrNothing) {
    const auto& c = GetParam();
    const auto parsed = parseWebSocketUrl(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
    if (!parsed) return;
    EXPECT_EQ(parsed->secure, c.expected->secure) << c.text;
    EXPECT_EQ(parsed->host, c.expected->host) << c.text;
    EXPECT_EQ(parsed->port, c.expected->port) << c.text;
    EXPECT_EQ(parsed->target, c.expected->target) << c.text;
}

const std::nullopt_t refused = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    WebSocketUrl, WebSocketUrlParsing,
    ::testing::Values(
        // The usual forms, with the schemes' default ports.
        UrlCase{"wss://tavrin.ai/bridge", url(true, "tavrin.ai", "443", "/bridge")},
        UrlCase{"ws://127.0.0.1:8765/bridge", url(false, "127.0.0.1", "8765", "/bridge")},
        UrlCase{"ws://localhost", url(false, "localhost", "80", "/")},
        // Scheme in any case; host and path kept as written.
        UrlCase{"WSS://Tavrin.AI/Bridge", url(true, "Tavrin.AI", "443", "/Bridge")},
        UrlCase{"Ws://h/", url(false, "h", "80", "/")},
        // Queries kept, fragments dropped, a missing path is "/".
        UrlCase{"ws://h?a=1&b=2", url(false, "h", "80", "/?a=1&b=2")},
        UrlCase{"ws://h/p?q=1#frag", url(false, "h", "80", "/p?q=1")},
        UrlCase{"ws://h#frag", url(false, "h", "80", "/")},
        UrlCase{"ws://h/#", url(false, "h", "80", "/")},
        UrlCase{"ws://h/a@b", url(false, "h", "80", "/a@b")},  // "@" after the host is path
        // IPv6 literals in brackets, the brackets dropped.
        UrlCase{"ws://[::1]:9/x", url(false, "::1", "9", "/x")},
        UrlCase{"wss://[2001:db8::7]/", url(true, "2001:db8::7", "443", "/")},
        UrlCase{"ws://[fe80::1%25eth0]/", refused},  // no zone identifiers
        UrlCase{"ws://[fe80::1%eth0]/", refused},
        UrlCase{"ws://[::ffff:1.2.3.4]/", url(false, "::ffff:1.2.3.4", "80", "/")},
        UrlCase{"ws://[::1", refused}, UrlCase{"ws://[::1]x/", refused},
        UrlCase{"ws://[]/", refused}, UrlCase{"ws://[not-an-address]/", refused},
        UrlCase{"ws://::1/", refused}, UrlCase{"ws://::1:80/", refused},
        // Ports: 1 to 65535, leading zeros read away; empty after the colon is the default.
        UrlCase{"ws://h:65535/", url(false, "h", "65535", "/")},
        UrlCase{"ws://h:00080/", url(false, "h", "80", "/")},
        UrlCase{"ws://h:/", url(false, "h", "80", "/")}, UrlCase{"ws://h:65536/", refused},
        UrlCase{"ws://h:99999/", refused}, UrlCase{"ws://h:4294967377/", refused},
        UrlCase{"ws://h:0/", refused}, UrlCase{"ws://h:000/", refused},
        UrlCase{"ws://h:-1/", refused}, UrlCase{"ws://h:+80/", refused},
        UrlCase{"ws://h:8a/", refused}, UrlCase{"ws://h:80:81/", refused},
        UrlCase{"ws://h: 80/", refused},
        // No user info: a credential never goes into a connection this way.
        UrlCase{"ws://user@h/", refused}, UrlCase{"wss://user:secret@h/bridge", refused},
        UrlCase{"ws://@h/", refused},
        // No host.
        UrlCase{"ws://", refused}, UrlCase{"ws:///bridge", refused}, UrlCase{"ws://:80/", refused},
        UrlCase{"ws://?q", refused},
        // Other schemes and shapes.
        UrlCase{"http://h/", refused}, UrlCase{"wss:/h/", refused}, UrlCase{"h/bridge", refused},
        UrlCase{"", refused}, UrlCase{"wsx://h/", refused}, UrlCase{"w://h/", refused},
        // White space and control characters anywhere in host or target.
        UrlCase{"ws://h st/", refused}, UrlCase{"ws://h/pa th", refused},
        UrlCase{" ws://h/", refused}, UrlCase{"ws://h/\x7f", refused},
        UrlCase{"ws://h\t/", refused}, UrlCase{"ws://h/x\n", refused}));

}  // namespace
}  // namespace daridu::test
