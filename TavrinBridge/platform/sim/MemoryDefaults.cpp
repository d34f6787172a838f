/*
 * Keeps settings in a DynamicMap: reading a key returns a copy of its value or nothing when
 * absent, and removing deletes the entry.
 */
#include "platform/sim/MemoryDefaults.hpp"

namespace daridu::sim {

std::optional<DynamicValue> MemoryDefaults::object(std::string_view key) const {
    const auto* v = values.find(key);
    if (!v) return std::nullopt;
    return *v;
}

void MemoryDefaults::set(std::string_view key, DynamicValue value) {
    values.set(std::string(key), std::move(value));
}

void MemoryDefaults::remove(std::string_view key) {
    values.erase(key);
}

}  // namespace daridu::sim
