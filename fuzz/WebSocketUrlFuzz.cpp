// Fuzzes the server address parser. An accepted address must be one the connection can use as
// it is: a host without white space, control characters, "@" or brackets (a colon only in a valid
// IPv6 address), a decimal port from 1 to 65535, a target starting with "/" without a fragment;
// and writing it back out must parse to the same parts.

#include <boost/asio/ip/address_v6.hpp>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/WebSocketClient.hpp"

namespace {

using namespace daridu;

bool clean(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

void check(const WebSocketUrl& url) {
    if (url.host.empty() || !clean(url.host) || !clean(url.target)) std::abort();
    if (url.host.find_first_of("@[]/?#") != std::string::npos) std::abort();
    const bool ipv6 = url.host.find(':') != std::string::npos;
    if (ipv6) {
        boost::system::error_code ec;
        boost::asio::ip::make_address_v6(url.host, ec);
        if (ec) std::abort();
    }
    if (url.port.empty() || url.port.size() > 5 || url.port.front() == '0') std::abort();
    for (const char c : url.port)
        if (c < '0' || c > '9') std::abort();
    if (std::stoul(url.port) > 65535) std::abort();
    if (url.target.empty() || url.target.front() != '/' ||
        url.target.find('#') != std::string::npos)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = parseWebSocketUrl(text);
    if (!url) return 0;
    check(*url);
    const bool ipv6 = url->host.find(':') != std::string::npos;
    const std::string again = std::string(url->secure ? "wss://" : "ws://") +
                              (ipv6 ? "[" + url->host + "]" : url->host) + ":" + url->port +
                              url->target;
    const auto reparsed = parseWebSocketUrl(again);
    if (!reparsed || reparsed->secure != url->secure || reparsed->host != url->host ||
        reparsed->port != url->port || reparsed->target != url->target)
        std::abort();
    return 0;
}
