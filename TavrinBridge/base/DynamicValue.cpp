#include "base/DynamicValue.hpp"

#include <cmath>
#include <functional>

namespace daridu {

DynamicMap::DynamicMap(std::initializer_list<Entry> entries) {
    reserve(entries.size());
    for (const auto& e : entries) set(e.first, e.second);
}

DynamicMap::DynamicMap(const DynamicMap& other)
    : entries_(other.entries_),
      index_(other.index_ ? std::make_unique<std::vector<std::uint32_t>>(*other.index_) : nullptr) {
}

DynamicMap& DynamicMap::operator=(const DynamicMap& other) {
    if (this != &other) *this = DynamicMap(other);
    return *this;
}

std::size_t DynamicMap::position(std::string_view key) const {
    if (!index_) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return npos;
    }
    const auto& slots = *index_;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(key)&mask;; slot = (slot + 1) & mask) {
        const std::uint32_t stored = slots[slot];
        if (stored == 0) return npos;
        if (entries_[stored - 1].first == key) return stored - 1;
    }
}

void DynamicMap::indexEntry(std::size_t at) {
    auto& slots = *index_;
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(entries_[at].first) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(at + 1);
}

void DynamicMap::rebuildIndex(std::size_t count) {
    if (count <= kIndexedFrom) {
        index_.reset();
        return;
    }
    // A quarter full now, so that it grows (doubling) only after as many entries again.
    std::size_t slots = 64;
    while (slots < 4 * count) slots *= 2;
    index_ = std::make_unique<std::vector<std::uint32_t>>(slots, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) indexEntry(i);
}

void DynamicMap::reserve(std::size_t n) {
    entries_.reserve(n);
    if (n > kIndexedFrom && (!index_ || index_->size() < 2 * n)) rebuildIndex(n);
}

const DynamicValue* DynamicMap::find(std::string_view key) const {
    const std::size_t at = position(key);
    return at == npos ? nullptr : &entries_[at].second;
}

DynamicValue* DynamicMap::find(std::string_view key) {
    const std::size_t at = position(key);
    return at == npos ? nullptr : &entries_[at].second;
}

void DynamicMap::set(std::string key, DynamicValue value) {
    if (const std::size_t at = position(key); at != npos) {
        entries_[at].second = std::move(value);
        return;
    }
    entries_.push_back(DynamicEntry{std::move(key), std::move(value)});
    if (index_ && 2 * entries_.size() <= index_->size())
        indexEntry(entries_.size() - 1);
    else if (entries_.size() > kIndexedFrom)
        rebuildIndex(entries_.size());
}

bool DynamicMap::erase(std::string_view key) {
    const std::size_t at = position(key);
    if (at == npos) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    // Every later entry moved one place up.
    if (index_) rebuildIndex(entries_.size());
    return true;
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
