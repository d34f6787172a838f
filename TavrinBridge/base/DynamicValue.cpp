/*
 * Implements the insertion-ordered map and DynamicValue's number and boolean readings. Entries sit
 * in entries_ in order; above kIndexedFrom entries, index_ adds an open-addressing table whose
 * slots pack a hash tag with position plus one, so zero marks an empty slot. All lookups go
 * through position: a scan without an index, a probe with one. set, erase and the constructors
 * keep index_ matching entries_, rebuilding it whenever positions shift or the table would pass
 * three-quarters full.
 */
#include "base/DynamicValue.hpp"

#include <cmath>
#include <functional>

namespace daridu {

DynamicMap::DynamicMap(std::initializer_list<Entry> entries) {
    reserve(entries.size());
    for (const auto& e : entries) set(e.first, e.second);
}

DynamicMap::DynamicMap(std::vector<Entry> members) : entries_(std::move(members)) {
    // Up to kIndexedFrom members go through set one by one, which already gives a repeated key its
    // first place and last value.
    if (entries_.size() <= kIndexedFrom) {
        // Small: the same rule, by a scan.
        std::vector<Entry> given = std::move(entries_);
        entries_.clear();
        for (auto& e : given) set(std::move(e.first), std::move(e.second));
        return;
    }
    // Sized for every given member before repeats are dropped, so the table is at most half full
    // and indexEntry always finds a free slot in this loop.
    index_ = std::make_unique<std::vector<std::uint64_t>>(slotsFor(entries_.size()), 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::size_t hash = hashOf(entries_[i].first);
        // Compaction in place: a repeat finds its earlier, already indexed copy and overwrites
        // that value; a new key moves down to `kept` and is indexed there. For keys a, b, a: a
        // goes to 0, b to 1, the second a overwrites entry 0, and kept ends at 2.
        if (const std::size_t at = position(entries_[i].first, hash); at != npos) {
            entries_[at].second = std::move(entries_[i].second);
            continue;
        }
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        indexEntry(kept, hash);
        ++kept;
    }
    const std::size_t given = entries_.size();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    // Mostly repeats (one key a million times): keep only what the map holds.
    if (2 * kept < given) {
        entries_.shrink_to_fit();
        // This may drop the index altogether when kIndexedFrom or fewer keys remain.
        rebuildIndex(kept);
    }
}

DynamicMap::DynamicMap(const DynamicMap& other)
    : entries_(other.entries_),
      index_(other.index_ ? std::make_unique<std::vector<std::uint64_t>>(*other.index_) : nullptr) {
}

DynamicMap& DynamicMap::operator=(const DynamicMap& other) {
    // The copy is built first and then move-assigned, so if copying throws, *this is left
    // unchanged.
    if (this != &other) *this = DynamicMap(other);
    return *this;
}

namespace {

constexpr std::uint64_t kPositionBits = 0xFFFFFFFFu;

std::uint64_t tagOf(std::size_t hash) {
    return static_cast<std::uint64_t>(hash) & ~kPositionBits;
}

}  // namespace

// At most half full, so that it grows (doubling) only after half as many entries again.
std::size_t DynamicMap::slotsFor(std::size_t count) {
    std::size_t slots = 64;
    while (slots < 2 * count) slots *= 2;
    return slots;
}

std::size_t DynamicMap::hashOf(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

std::size_t DynamicMap::position(std::string_view key, std::size_t hash) const {
    if (!index_) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == key) return i;
        return npos;
    }
    const auto& slots = *index_;
    const std::size_t mask = slots.size() - 1;
    const std::uint64_t tag = tagOf(hash);
    // The probe always ends, because at most three quarters of the slots are used, so an empty
    // slot is always reached.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint64_t stored = slots[slot];
        if (stored == 0) return npos;
        const std::size_t at = (stored & kPositionBits) - 1;
        if ((stored & ~kPositionBits) == tag && entries_[at].first == key) return at;
    }
}

void DynamicMap::indexEntry(std::size_t at, std::size_t hash) {
    auto& slots = *index_;
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = tagOf(hash) | static_cast<std::uint64_t>(at + 1);
}

void DynamicMap::rebuildIndex(std::size_t count) {
    if (count <= kIndexedFrom) {
        index_.reset();
        return;
    }
    index_ = std::make_unique<std::vector<std::uint64_t>>(slotsFor(count), 0);
    // Positions are taken afresh from entries_, which also repairs the index after erase shifts
    // entries.
    for (std::size_t i = 0; i < entries_.size(); ++i) indexEntry(i, hashOf(entries_[i].first));
}

void DynamicMap::reserve(std::size_t n) {
    entries_.reserve(n);
    // Regrows only when n would pass three quarters of the slots: n = 100 with 128 slots rebuilds
    // (400 > 384) to 256.
    if (n > kIndexedFrom && (!index_ || 4 * n > 3 * index_->size())) rebuildIndex(n);
}

const DynamicValue* DynamicMap::find(std::string_view key) const {
    const std::size_t at = position(key, hashOf(key));
    return at == npos ? nullptr : &entries_[at].second;
}

DynamicValue* DynamicMap::find(std::string_view key) {
    const std::size_t at = position(key, hashOf(key));
    return at == npos ? nullptr : &entries_[at].second;
}

void DynamicMap::set(std::string key, DynamicValue value) {
    const std::size_t hash = hashOf(key);
    if (const std::size_t at = position(key, hash); at != npos) {
        entries_[at].second = std::move(value);
        return;
    }
    entries_.push_back(DynamicEntry{std::move(key), std::move(value)});
    // The new entry is added to the index while the table stays at most three quarters full.
    // Otherwise the index is rebuilt larger, or created the first time the map passes kIndexedFrom
    // entries.
    if (index_ && 4 * entries_.size() <= 3 * index_->size())
        indexEntry(entries_.size() - 1, hash);
    else if (entries_.size() > kIndexedFrom)
        rebuildIndex(entries_.size());
}

bool DynamicMap::erase(std::string_view key) {
    const std::size_t at = position(key, hashOf(key));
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
        // The range is checked before the cast, which would be undefined beyond it. -2^63 is
        // exactly representable and allowed; 2^63 is not.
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
