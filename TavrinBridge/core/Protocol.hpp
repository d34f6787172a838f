#pragma once
// The wire protocol as pure functions: a received text frame decoded into a typed message, and
// the agent's own messages built and encoded. BridgeManager acts on what these return; nothing
// here touches state, a connection or a thread, so the fuzzer and the tests call them directly.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/DynamicValue.hpp"
#include "core/ActionTypes.hpp"

namespace daridu::protocol {

// Members of another JSON type than the one named count as absent, as in every message below.

// "paired": the pairing completed.
struct Paired {
    std::optional<std::string> userId;
    std::optional<std::string> token;
};

// "request": one action to run. "id" and "action" default to ""; "params" is the member moved
// out of the decoded frame when it is an object, else the empty map.
struct Request {
    std::string id;
    std::string action;
    ActionParams params;
};

// "authenticated": the credential was accepted.
struct Authenticated {};

// "error": the service rejected this agent. Whatever text it carries is not read.
struct Error {};

// Everything else: not JSON, not an object, no string "type", or a type of no meaning here.
struct Ignored {};

using Incoming = std::variant<Ignored, Paired, Request, Authenticated, Error>;

// Decodes one received text frame. Linear in the frame's size, whatever it holds (a million
// members included); nesting deeper than the JSON codec allows is not JSON.
Incoming decode(std::string_view frame);

// The first message on every connection: "auth" when paired, else "pair", always with both
// members.
DynamicMap introduction(bool paired, std::string token, std::string code);
// The answer to one request; the result is moved in, never copied.
DynamicMap response(std::string id, ActionResult&& data);
// Sent when the person unpairs, before the connection closes.
DynamicMap disconnect();

// Compact JSON text of one outgoing message; nothing when it cannot be encoded (a number that is
// not finite).
std::optional<std::string> encode(const DynamicMap& message);

}  // namespace daridu::protocol
