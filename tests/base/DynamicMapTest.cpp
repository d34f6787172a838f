#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/DynamicValue.hpp"

namespace daridu {
namespace {

// The plain meaning of the map: entries in insertion order, searched one by one.
class Model {
  public:
    void set(const std::string& key, int value) {
        for (auto& e : entries_) {
            if (e.first == key) {
                e.second = value;
                return;
            }
        }
        entries_.emplace_back(key, value);
    }
    bool erase(const std::string& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    DynamicMap expected() const {
        DynamicMap m;
        for (const auto& [k, v] : entries_) m.set(k, DynamicValue(v));
        return m;
    }
    const std::vector<std::pair<std::string, int>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<std::string, int>> entries_;
};

std::vector<std::pair<std::string, int>> entriesOf(const DynamicMap& m) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& [k, v] : m) out.emplace_back(k, static_cast<int>(*v.asInteger()));
    return out;
}

// Growing, overwriting and shrinking across the size where the map starts to keep an index:
// after every step it holds what the plain model holds, and every key is found.
TEST(DynamicMap, BehavesAsTheInsertionOrderedModelAtEverySize) {
    for (const int size : {0, 1, 16, 17, 33, 1000}) {
        DynamicMap map;
        Model model;
        const auto key = [](int i) { return "key" + std::to_string(i * 7919 % 1009); };
        for (int i = 0; i < size; ++i) {
            map.set(key(i), DynamicValue(i));
            model.set(key(i), i);
        }
        for (int i = 0; i < size; i += 3) {  // overwrite every third in place
            map.set(key(i), DynamicValue(-i));
            model.set(key(i), -i);
        }
        ASSERT_EQ(entriesOf(map), model.entries()) << size;
        for (int i = 0; i < size; i += 2) {  // erase every other one, down through the threshold
            EXPECT_EQ(map.erase(key(i)), model.erase(key(i))) << size;
            ASSERT_EQ(entriesOf(map), model.entries()) << size << " after erasing " << i;
        }
        for (const auto& [k, v] : model.entries()) {
            ASSERT_NE(map.find(k), nullptr) << k;
            EXPECT_EQ(*map.find(k), DynamicValue(v)) << k;
        }
        EXPECT_EQ(map.find("absent"), nullptr);
        EXPECT_FALSE(map.erase("absent"));
        EXPECT_EQ(map, model.expected()) << size;
    }
}

// Made from a list of members at once (as the JSON reader does): a repeated key keeps its first
// place and its last value, as when the members are assigned one after the other.
TEST(DynamicMap, FromMembersKeepsTheFirstPlaceAndTheLastValueOfARepeatedKey) {
    for (const int size : {0, 3, 16, 17, 2000}) {
        std::vector<DynamicEntry> members;
        Model model;
        for (int i = 0; i < size; ++i) {
            const std::string key = "k" + std::to_string(i % (size / 2 + 1));  // each twice
            members.push_back(DynamicEntry{key, DynamicValue(i)});
            model.set(key, i);
        }
        const DynamicMap map(std::move(members));
        ASSERT_EQ(entriesOf(map), model.entries()) << size;
        for (const auto& [k, v] : model.entries()) EXPECT_EQ(*map.find(k), DynamicValue(v)) << k;
        EXPECT_EQ(map.find("absent"), nullptr);
    }
}

TEST(DynamicMap, CopiesAreIndependentAtEverySize) {
    for (const int size : {5, 500}) {
        DynamicMap original;
        for (int i = 0; i < size; ++i) original.set("k" + std::to_string(i), DynamicValue(i));
        DynamicMap copy = original;
        copy.set("k0", DynamicValue("changed"));
        copy.set("new", DynamicValue(true));
        EXPECT_EQ(*original.find("k0"), DynamicValue(0));
        EXPECT_EQ(original.find("new"), nullptr);
        EXPECT_EQ(*copy.find("new"), DynamicValue(true));
        copy = original;
        EXPECT_EQ(copy, original);
        EXPECT_EQ(*copy.find("k" + std::to_string(size - 1)), DynamicValue(size - 1));
        DynamicMap moved = std::move(copy);
        EXPECT_EQ(moved, original);
        EXPECT_EQ(*moved.find("k1"), DynamicValue(1));
    }
}

TEST(DynamicMap, ReservingKeepsWhatIsThere) {
    DynamicMap m{{"a", 1}, {"b", 2}};
    m.reserve(10000);
    m.set("c", DynamicValue(3));
    EXPECT_EQ(m, (DynamicMap{{"a", 1}, {"b", 2}, {"c", 3}}));
    EXPECT_EQ(*m.find("a"), DynamicValue(1));
}

}  // namespace
}  // namespace daridu
