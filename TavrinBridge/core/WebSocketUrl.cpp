#include <algorithm>
#include <cctype>

#include "core/WebSocketClient.hpp"

namespace daridu {

std::optional<WebSocketUrl> parseWebSocketUrl(std::string_view text) {
    WebSocketUrl url;
    const auto sep = text.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    std::string scheme(text.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme == "ws")
        url.secure = false;
    else if (scheme == "wss")
        url.secure = true;
    else
        return std::nullopt;

    std::string_view rest = text.substr(sep + 3);
    const auto pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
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
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    const auto bad = [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); };
    if (host.empty() || std::any_of(host.begin(), host.end(), bad)) return std::nullopt;
    if (std::any_of(target.begin(), target.end(), bad)) return std::nullopt;
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
            std::stoi(std::string(port)) > 65535)
            return std::nullopt;
    }
    url.host = std::string(host);
    url.port = port.empty() ? (url.secure ? "443" : "80") : std::string(port);
    url.target = target.empty() ? "/" : std::string(target);
    if (url.target.front() == '?') url.target = "/" + url.target;
    return url;
}

}  // namespace daridu
