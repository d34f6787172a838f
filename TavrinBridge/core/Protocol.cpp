#include "core/Protocol.hpp"

#include "base/Json.hpp"

namespace daridu::protocol {
namespace {

// The member moved out when it is a string.
std::optional<std::string> takeString(DynamicMap& message, std::string_view key) {
    auto* value = message.find(key);
    if (!value) return std::nullopt;
    auto* text = value->asString();
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace

Incoming decode(std::string_view frame) {
    auto parsed = parseJson(frame);
    if (!parsed) return Ignored{};
    DynamicMap* message = parsed->asMap();
    if (!message) return Ignored{};
    const auto type = takeString(*message, "type");
    if (!type) return Ignored{};

    if (*type == "request") {
        Request request{takeString(*message, "id").value_or(""),
                        takeString(*message, "action").value_or(""), ActionParams()};
        if (auto* params = message->find("params"); params && params->asMap())
            request.params = ActionParams(std::move(*params->asMap()));
        return request;
    }
    if (*type == "paired")
        return Paired{takeString(*message, "userId"), takeString(*message, "token")};
    if (*type == "authenticated") return Authenticated{};
    if (*type == "error") return Error{};
    return Ignored{};
}

DynamicMap introduction(bool paired, std::string token, std::string code) {
    DynamicMap message;
    message.set("type", DynamicValue(paired ? "auth" : "pair"));
    message.set("token", DynamicValue(std::move(token)));
    message.set("code", DynamicValue(std::move(code)));
    return message;
}

DynamicMap response(std::string id, ActionResult&& data) {
    DynamicMap message;
    message.set("type", DynamicValue("response"));
    message.set("id", DynamicValue(std::move(id)));
    message.set("data", std::move(data));
    return message;
}

DynamicMap disconnect() {
    DynamicMap message;
    message.set("type", DynamicValue("disconnect"));
    return message;
}

std::optional<std::string> encode(const DynamicMap& message) {
    return encodeJson(message);
}

}  // namespace daridu::protocol
