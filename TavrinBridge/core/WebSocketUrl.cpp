#include <boost/asio/ip/address_v6.hpp>
#include <cctype>

#include "core/WebSocketClient.hpp"

namespace daridu {
namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpaceOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

bool hasSpaceOrControl(std::string_view text) {
    for (const char c : text)
        if (isSpaceOrControl(c)) return true;
    return false;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// 1 to 65535 in decimal, leading zeros allowed; written back without them.
std::optional<std::string> portNumber(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    unsigned long value = 0;
    for (const char c : digits) {
        if (!isAsciiDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return std::to_string(value);
}

}  // namespace

std::optional<WebSocketUrl> parseWebSocketUrl(std::string_view text) {
    WebSocketUrl url;
    const auto sep = text.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = text.substr(0, sep);
    if (equalsIgnoringCase(scheme, "ws"))
        url.secure = false;
    else if (equalsIgnoringCase(scheme, "wss"))
        url.secure = true;
    else
        return std::nullopt;

    std::string_view rest = text.substr(sep + 3);
    const auto pathStart = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, pathStart);
    std::string_view target =
        pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no credentials
    if (const auto hash = target.find('#'); hash != std::string_view::npos)
        target = target.substr(0, hash);

    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {  // IPv6 literal
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        // Zone identifiers ("%25eth0") are left out: a link-local service is no use here.
        if (host.find('%') != std::string_view::npos) return std::nullopt;
        boost::system::error_code notAnAddress;
        boost::asio::ip::make_address_v6(std::string(host), notAnAddress);
        if (notAnAddress) return std::nullopt;
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else {
        if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        // A colon in the host is an IPv6 address without its brackets, or no host at all.
        if (host.find_first_of(":[]") != std::string_view::npos) return std::nullopt;
    }
    if (host.empty() || hasSpaceOrControl(host) || hasSpaceOrControl(target)) return std::nullopt;
    // "host:" with nothing after the colon is the default port.
    if (!port.empty()) {
        auto number = portNumber(port);
        if (!number) return std::nullopt;
        url.port = std::move(*number);
    } else {
        url.port = url.secure ? "443" : "80";
    }
    url.host = std::string(host);
    url.target = target.empty() ? "/" : std::string(target);
    if (url.target.front() == '?') url.target = "/" + url.target;
    return url;
}

}  // namespace daridu
