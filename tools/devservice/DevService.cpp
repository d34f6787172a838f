#include "DevService.hpp"

#include <cctype>

#include "base/Json.hpp"

namespace daridu::devservice {
namespace {

std::string stringMember(const DynamicMap& map, std::string_view key) {
    const auto* v = map.find(key);
    return v && v->asString() ? *v->asString() : std::string();
}

std::string normalisedCode(std::string_view text) {
    std::string code;
    for (const char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return code;
}

std::string agentName(std::size_t id) {
    return "Agent #" + std::to_string(id);
}

}  // namespace

DevService::DevService(boost::asio::io_context& loop, Options options, Say say)
    : options_(std::move(options)),
      say_(std::move(say)),
      agents_(options_.dataFolder),
      server_(loop, events(), {.address = options_.address, .port = options_.port, .tls = {}}) {
    if (const auto& problem = agents_.loadProblem())
        say_("Could not read the paired agents (" + *problem + "); starting with none.");
}

service::WebSocketServer::Events DevService::events() {
    service::WebSocketServer::Events e;
    e.opened = [this](std::size_t id) { links_[id]; };
    e.text = [this](std::size_t id, std::string_view text) { onText(id, text); };
    e.ended = [this](std::size_t id, std::optional<std::uint16_t>) { onEnded(id); };
    e.http = [this](std::string_view method, std::string_view target,
                    std::string_view authorization) {
        return onHttp(method, target, authorization);
    };
    return e;
}

unsigned DevService::onHttp(std::string_view method, std::string_view target,
                            std::string_view authorization) {
    if (target != "/api/bridge/disconnect") return 404;
    if (method != "POST") return 405;
    constexpr std::string_view kBearer = "Bearer ";
    if (!authorization.starts_with(kBearer)) {
        say_("A data removal request came without a credential; answered 401.");
        return 401;
    }
    const std::string_view credential = authorization.substr(kBearer.size());
    const auto user = agents_.userFor(credential);
    if (!user || !agents_.forget(credential)) {
        say_(
            "A data removal request came with a credential this service does not know; "
            "answered 401.");
        return 401;
    }
    for (auto& [id, link] : links_)
        if (link.credential == credential) link.credential.clear();
    say_("The agent paired as " + *user + " asked to remove its data; it is forgotten.");
    return 204;
}

void DevService::send(std::size_t id, const DynamicMap& message) {
    if (auto text = encodeJson(DynamicValue(message))) server_.send(id, std::move(*text));
}

void DevService::onText(std::size_t id, std::string_view text) {
    const auto parsed = parseJson(text);
    if (!parsed || !parsed->asMap()) {
        say_(agentName(id) + " sent something that is not a JSON object: " + std::string(text));
        return;
    }
    const DynamicMap& message = *parsed->asMap();
    const std::string type = stringMember(message, "type");
    Link& link = links_[id];

    if (type == "pair") {
        const std::string code = normalisedCode(stringMember(message, "code"));
        if (code.empty()) return reject(id, "asked to pair without a code");
        link.state = "pairing";
        link.pairingCode = code;
        if (options_.code) {
            if (normalisedCode(*options_.code) == code) return pair(id);
            return reject(id, "asked to pair with " + code + ", not the code given to --code");
        }
        waiting_[id] = code;
        say_(agentName(id) + " asks to pair. Type the code the agent shows.");
    } else if (type == "auth") {
        const std::string credential = stringMember(message, "token");
        const auto user = agents_.userFor(credential);
        if (!user) return reject(id, "presented a credential this service does not know");
        link.state = "authenticated";
        link.userId = *user;
        link.credential = credential;
        current_ = id;
        send(id, {{"type", "authenticated"}});
        say_(agentName(id) + " authenticated as " + *user + ". Type an action, or help.");
    } else if (type == "response") {
        const std::string requestId = stringMember(message, "id");
        const auto* data = message.find("data");
        const auto it = pending_.find(requestId);
        if (it == pending_.end()) {
            say_(agentName(id) + " answered an unknown request \"" + requestId + "\":\n" +
                 encodeJsonPretty(data ? *data : DynamicValue()).value_or(""));
            return;
        }
        auto done = std::move(it->second.done);
        pending_.erase(it);
        done(data ? *data : DynamicValue());
    } else if (type == "disconnect") {
        if (!link.credential.empty() && agents_.forget(link.credential))
            say_(agentName(id) + " (" + link.userId +
                 ") unpaired itself; its credential is forgotten.");
        link.credential.clear();
        link.state = "connected";
    } else {
        say_(agentName(id) + " sent a message of type \"" + type + "\": " + std::string(text));
    }
}

void DevService::pair(std::size_t id) {
    waiting_.erase(id);
    std::string problem;
    const auto pairing = agents_.pairNew(problem);
    if (!pairing) return reject(id, "could not be paired: " + problem);
    Link& link = links_[id];
    link.state = "paired";
    link.userId = pairing->userId;
    link.credential = pairing->credential;
    link.pairingCode.clear();
    current_ = id;
    send(id, {{"type", "paired"},
              {"userId", DynamicValue(pairing->userId)},
              {"token", DynamicValue(pairing->credential)}});
    say_(agentName(id) + " is paired as " + pairing->userId + " (remembered in " + agents_.file() +
         "). Type an action, or help.");
}

void DevService::reject(std::size_t id, const std::string& why) {
    waiting_.erase(id);
    send(id, {{"type", "error"}});
    say_(agentName(id) + " " + why + "; answered \"error\" (the agent forgets its pairing).");
}

std::string DevService::enterCode(std::string_view typed) {
    const std::string code = normalisedCode(typed);
    for (const auto& [id, waitingCode] : waiting_) {
        if (waitingCode != code) continue;
        pair(id);
        return "";
    }
    if (waiting_.empty()) return "No agent is waiting to pair.";
    return "No waiting agent sent the code " + code + "; check the code the agent shows.";
}

std::optional<std::string> DevService::request(std::string_view action, DynamicMap params,
                                               ResponseHandler done) {
    if (!current_) {
        if (!waiting_.empty())
            return std::string("The agent is not paired yet: type its code first.");
        return std::string("No agent is connected.");
    }
    const std::string id = "dev-" + std::to_string(nextRequest_++);
    pending_[id] = {*current_, std::move(done)};
    send(*current_, {{"type", "request"},
                     {"id", DynamicValue(id)},
                     {"action", DynamicValue(std::string(action))},
                     {"params", DynamicValue(std::move(params))}});
    return std::nullopt;
}

void DevService::onEnded(std::size_t id) {
    const auto it = links_.find(id);
    if (it == links_.end()) return;
    const std::string user = it->second.userId;
    links_.erase(it);
    if (waiting_.erase(id)) say_(agentName(id) + " went away before it was paired.");
    if (current_ == id) {
        current_.reset();
        say_(agentName(id) + (user.empty() ? "" : " (" + user + ")") + " disconnected.");
    }
    for (auto p = pending_.begin(); p != pending_.end();) {
        if (p->second.connection != id) {
            ++p;
            continue;
        }
        auto done = std::move(p->second.done);
        p = pending_.erase(p);
        done(std::nullopt);
    }
}

std::string DevService::describe() const {
    std::string text;
    for (const auto& [id, link] : links_) {
        text += agentName(id) + ": " + link.state;
        if (!link.userId.empty()) text += " as " + link.userId;
        if (current_ == id) text += " (requests go here)";
        text += "\n";
    }
    if (text.empty()) text = "No agent is connected.\n";
    text += std::to_string(agents_.agents().size()) + " paired agent(s) remembered in " +
            agents_.file() + "\n";
    return text;
}

}  // namespace daridu::devservice
