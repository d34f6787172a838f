/*
 * Builds descriptors the way the script engine describes common script results. Each builder fills
 * the type, the 32-bit integer accessor's answer and the text accessor's answer together, so the
 * runner reads them as if they came from the engine. Lists and records share the items vector, and
 * userRecord nests a list inside a one-field record.
 */
#include "platform/AppleEventDescriptor.hpp"

#include <cstdio>
#include <limits>

namespace daridu {

AppleEventDescriptor AppleEventDescriptor::boolean(bool value) {
    AppleEventDescriptor d;
    d.type = value ? descriptor_type::kTrue : descriptor_type::kFalse;
    d.int32Value = value ? 1 : 0;
    d.stringValue = value ? "true" : "false";
    return d;
}

AppleEventDescriptor AppleEventDescriptor::integer(std::int32_t value) {
    AppleEventDescriptor d;
    d.type = descriptor_type::kInteger;
    d.int32Value = value;
    d.stringValue = std::to_string(value);
    return d;
}

AppleEventDescriptor AppleEventDescriptor::integer64(std::int64_t value) {
    AppleEventDescriptor d;
    d.type = descriptor_type::kInteger64;
    const bool fits = value >= std::numeric_limits<std::int32_t>::min() &&
                      value <= std::numeric_limits<std::int32_t>::max();
    // A value outside the 32-bit range gives an int32Value of 0, as the engine's coercion does.
    // For example, 5000000000 gives 0, while its text stays "5000000000".
    d.int32Value = fits ? static_cast<std::int32_t>(value) : 0;
    d.stringValue = std::to_string(value);
    return d;
}

AppleEventDescriptor AppleEventDescriptor::real(double value) {
    AppleEventDescriptor d;
    d.type = descriptor_type::kReal;
    char text[64];
    // "%.15g" keeps 15 significant digits, so 0.1 reads "0.1" rather than a long binary expansion;
    // int32Value stays at its default 0.
    std::snprintf(text, sizeof text, "%.15g", value);
    d.stringValue = text;
    return d;
}

AppleEventDescriptor AppleEventDescriptor::text(std::string value) {
    AppleEventDescriptor d;
    d.type = descriptor_type::kText;
    d.stringValue = std::move(value);
    return d;
}

AppleEventDescriptor AppleEventDescriptor::missingValue() {
    AppleEventDescriptor d;
    // Only the type is set, with no stringValue, and that missing text is what marks the missing
    // value apart from a text.
    d.type = descriptor_type::kType;
    return d;
}

AppleEventDescriptor AppleEventDescriptor::list(std::vector<AppleEventDescriptor> items) {
    AppleEventDescriptor d;
    d.type = descriptor_type::kList;
    d.items.reserve(items.size());
    // List items carry keyword 0; only record fields have keywords.
    for (auto& item : items) d.items.push_back({0, std::move(item)});
    return d;
}

AppleEventDescriptor AppleEventDescriptor::record(
    std::vector<std::pair<FourCharCode, AppleEventDescriptor>> fields) {
    AppleEventDescriptor d;
    d.type = descriptor_type::kRecord;
    d.items.reserve(fields.size());
    for (auto& [keyword, value] : fields) d.items.push_back({keyword, std::move(value)});
    return d;
}

AppleEventDescriptor AppleEventDescriptor::userRecord(
    std::vector<std::pair<std::string, AppleEventDescriptor>> fields) {
    std::vector<AppleEventDescriptor> alternating;
    alternating.reserve(fields.size() * 2);
    for (auto& [label, value] : fields) {
        // The label is followed by its value, so {|name|:"Ada"} becomes the list "name", "Ada"
        // under the single usrf field.
        alternating.push_back(text(std::move(label)));
        alternating.push_back(std::move(value));
    }
    return record({{descriptor_type::kUserFields, list(std::move(alternating))}});
}

AppleEventDescriptor AppleEventDescriptor::other(FourCharCode type,
                                                 std::optional<std::string> text) {
    AppleEventDescriptor d;
    d.type = type;
    d.stringValue = std::move(text);
    return d;
}

}  // namespace daridu
