#include "base/DynamicValue.hpp"

#include <cmath>

namespace daridu {

DynamicMap::DynamicMap(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const auto& e : entries) set(e.first, e.second);
}

const DynamicValue* DynamicMap::find(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

DynamicValue* DynamicMap::find(std::string_view key) {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void DynamicMap::set(std::string key, DynamicValue value) {
    if (auto* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.push_back(DynamicEntry{std::move(key), std::move(value)});
}

bool DynamicMap::erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

bool DynamicMap::operator==(const DynamicMap& other) const {
    return entries_ == other.entries_;
}

namespace {
// 2^63 as a double: the first double above the 64-bit signed range.
constexpr double kTwoPow63 = 9223372036854775808.0;
}  // namespace

std::optional<std::int64_t> DynamicValue::asInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (const auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    if (const auto* d = std::get_if<double>(&v_)) {
        if (!std::isfinite(*d) || std::trunc(*d) != *d) return std::nullopt;
        if (*d < -kTwoPow63 || *d >= kTwoPow63) return std::nullopt;
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> DynamicValue::asDouble() const {
    if (const auto* d = std::get_if<double>(&v_)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<bool> DynamicValue::asBool() const {
    if (const auto* b = std::get_if<bool>(&v_)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v_)) {
        if (*i == 0 || *i == 1) return *i == 1;
        return std::nullopt;
    }
    if (const auto* d = std::get_if<double>(&v_)) {
        if (*d == 0.0 || *d == 1.0) return *d == 1.0;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace daridu
