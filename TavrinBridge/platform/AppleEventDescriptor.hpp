#pragma once
// A script's result as the script engine hands it over: a tree of descriptors in the engine's
// own vocabulary (four-character type codes and record keywords). The script runner reads only
// what these fields hold; a backend fills them from its engine's descriptor, evaluating the
// 32-bit integer and text accessors once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daridu {

// A 32-bit code written as four characters, the first in the most significant byte.
using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(std::string_view code) {
    FourCharCode value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(i < code.size() ? code[i] : ' ');
    return value;
}

namespace descriptor_type {
inline constexpr FourCharCode kTrue = fourCharCode("true");
inline constexpr FourCharCode kFalse = fourCharCode("fals");
inline constexpr FourCharCode kInteger = fourCharCode("long");    // 32-bit signed
inline constexpr FourCharCode kInteger64 = fourCharCode("comp");  // 64-bit signed
inline constexpr FourCharCode kReal = fourCharCode("doub");
inline constexpr FourCharCode kText = fourCharCode("utxt");
inline constexpr FourCharCode kList = fourCharCode("list");
inline constexpr FourCharCode kRecord = fourCharCode("reco");
inline constexpr FourCharCode kType = fourCharCode("type");  // a type or constant
inline constexpr FourCharCode kDate = fourCharCode("ldt ");
// The keyword of the one field of a record whose labels the script chose itself.
inline constexpr FourCharCode kUserFields = fourCharCode("usrf");
}  // namespace descriptor_type

struct AppleEventDescriptor {
    struct Item;

    FourCharCode type = 0;
    // What the engine's 32-bit signed integer accessor answers for this descriptor (it coerces;
    // a value that does not fit, or no number at all, gives 0).
    std::int32_t int32Value = 0;
    // What the engine's text accessor answers; none when the descriptor has no text value.
    std::optional<std::string> stringValue;
    // The items of a list (keyword 0) or the fields of a record, in order; item 1 is items[0].
    std::vector<Item> items;

    // How the engine describes the values scripts commonly return.
    static AppleEventDescriptor boolean(bool value);
    static AppleEventDescriptor integer(std::int32_t value);
    // A 64-bit integer: its 32-bit accessor gives the value only when it fits, else 0.
    static AppleEventDescriptor integer64(std::int64_t value);
    static AppleEventDescriptor real(double value);
    static AppleEventDescriptor text(std::string value);
    // The "missing value" constant: a type descriptor without a text value.
    static AppleEventDescriptor missingValue();
    static AppleEventDescriptor list(std::vector<AppleEventDescriptor> items);
    static AppleEventDescriptor record(std::vector<std::pair<FourCharCode, AppleEventDescriptor>>);
    // A record whose labels the script chose (`{|name|:value}`): one "usrf" field holding a
    // list that alternates label texts and values.
    static AppleEventDescriptor userRecord(
        std::vector<std::pair<std::string, AppleEventDescriptor>> fields);
    // Any other kind of descriptor, with or without a text value.
    static AppleEventDescriptor other(FourCharCode type, std::optional<std::string> text);
};

struct AppleEventDescriptor::Item {
    FourCharCode keyword = 0;
    AppleEventDescriptor descriptor;
};

}  // namespace daridu
