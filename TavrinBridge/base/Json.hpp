#pragma once
// The JSON text form of DynamicValue: the only place where JSON is parsed or produced.

#include <optional>
#include <string>
#include <string_view>

#include "base/DynamicValue.hpp"

namespace daridu {

// Parses one JSON text. Numbers without fraction or exponent that fit 64-bit signed integers
// become integers, every other number a double. Object member order is kept. Returns nothing
// when the text is not valid JSON.
std::optional<DynamicValue> parseJson(std::string_view text);

// Compact JSON. Fails (returns nothing) when the value holds a non-finite double. Invalid UTF-8
// inside strings is replaced by U+FFFD so that the text is always valid UTF-8.
std::optional<std::string> encodeJson(const DynamicValue& value);
// The same for an object, without first making a value of it (that would copy the whole map).
std::optional<std::string> encodeJson(const DynamicMap& object);

// Indented JSON for people to read (command line, development tools).
std::optional<std::string> encodeJsonPretty(const DynamicValue& value);

}  // namespace daridu
