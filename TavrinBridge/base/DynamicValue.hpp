#pragma once
// A JSON-like value: what requests carry in "params" and what handlers return.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace daridu {

class DynamicValue;
struct DynamicEntry;

// A string-keyed map that keeps insertion order; assigning an existing key replaces its value
// in place (the key keeps its first position). Lookups and assignments take constant time
// whatever the size: a map of more than a few entries keeps a hash index of positions, so that
// building or reading a map of a million members (a decoded frame may hold one) stays linear.
class DynamicMap {
  public:
    using Entry = DynamicEntry;

    DynamicMap();
    DynamicMap(std::initializer_list<Entry> entries);
    // The members in order, in linear time; a key given more than once keeps its first place and
    // its last value.
    explicit DynamicMap(std::vector<Entry> members);
    // Defined once DynamicEntry is complete.
    DynamicMap(const DynamicMap&);
    DynamicMap(DynamicMap&&) noexcept;
    DynamicMap& operator=(const DynamicMap&);
    DynamicMap& operator=(DynamicMap&&) noexcept;
    ~DynamicMap();

    const DynamicValue* find(std::string_view key) const;
    DynamicValue* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string key, DynamicValue value);
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    void reserve(std::size_t n);

    // Same entries in the same order.
    bool operator==(const DynamicMap& other) const;

  private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Maps up to this size are searched entry by entry: faster than hashing, and no index memory.
    static constexpr std::size_t kIndexedFrom = 16;

    static std::size_t hashOf(std::string_view key);
    static std::size_t slotsFor(std::size_t count);
    std::size_t position(std::string_view key, std::size_t hash) const;
    // Builds the index for `count` entries (none when that is small), from entries_.
    void rebuildIndex(std::size_t count);
    void indexEntry(std::size_t at, std::size_t hash);

    std::vector<Entry> entries_;
    // Open addressing with linear probing: a power-of-two number of slots, each 0 (empty) or the
    // upper half of the key's hash above the entry's position plus one, so that a probe compares
    // keys only when their hashes agree; at most three quarters of the slots are used. None while
    // the map is small, and behind a pointer so that a DynamicValue stays as small as its largest
    // other member. Derived from entries_: equality ignores it. (Positions fit in 32 bits: a map
    // of four billion entries would not fit in memory.)
    std::unique_ptr<std::vector<std::uint64_t>> index_;
};

using DynamicArray = std::vector<DynamicValue>;

class DynamicValue {
  public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                 DynamicArray, DynamicMap>;

    DynamicValue() = default;
    DynamicValue(std::nullptr_t) {}
    DynamicValue(bool b) : v_(b) {}
    DynamicValue(int i) : v_(static_cast<std::int64_t>(i)) {}
    DynamicValue(std::int64_t i) : v_(i) {}
    DynamicValue(std::uint32_t i) : v_(static_cast<std::int64_t>(i)) {}
    DynamicValue(double d) : v_(d) {}
    DynamicValue(const char* s) : v_(std::string(s)) {}
    DynamicValue(std::string_view s) : v_(std::string(s)) {}
    DynamicValue(std::string s) : v_(std::move(s)) {}
    DynamicValue(DynamicArray a) : v_(std::move(a)) {}
    DynamicValue(DynamicMap m) : v_(std::move(m)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isArray() const { return std::holds_alternative<DynamicArray>(v_); }
    bool isMap() const { return std::holds_alternative<DynamicMap>(v_); }

    // Reading rules for parameters: a number reads as an integer only when it is whole and in
    // range, as a double whenever representable, as a boolean only when exactly 0 or 1; booleans
    // read as 1/0 and 1.0/0.0; strings never read as numbers and numbers never as strings.
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asDouble() const;
    std::optional<bool> asBool() const;
    const std::string* asString() const { return std::get_if<std::string>(&v_); }
    std::string* asString() { return std::get_if<std::string>(&v_); }
    const DynamicArray* asArray() const { return std::get_if<DynamicArray>(&v_); }
    const DynamicMap* asMap() const { return std::get_if<DynamicMap>(&v_); }
    DynamicArray* asArray() { return std::get_if<DynamicArray>(&v_); }
    DynamicMap* asMap() { return std::get_if<DynamicMap>(&v_); }

    const Storage& storage() const { return v_; }

    // Structural equality; integer 5 and double 5.0 are different values.
    bool operator==(const DynamicValue& other) const { return v_ == other.v_; }

  private:
    Storage v_;
};

// One member of a DynamicMap.
struct DynamicEntry {
    std::string first;
    DynamicValue second;
    bool operator==(const DynamicEntry&) const = default;
};

inline DynamicMap::DynamicMap() = default;
inline DynamicMap::DynamicMap(DynamicMap&&) noexcept = default;
inline DynamicMap& DynamicMap::operator=(DynamicMap&&) noexcept = default;
inline DynamicMap::~DynamicMap() = default;
inline std::size_t DynamicMap::size() const {
    return entries_.size();
}
inline bool DynamicMap::empty() const {
    return entries_.empty();
}
inline std::vector<DynamicEntry>::const_iterator DynamicMap::begin() const {
    return entries_.begin();
}
inline std::vector<DynamicEntry>::const_iterator DynamicMap::end() const {
    return entries_.end();
}

}  // namespace daridu
