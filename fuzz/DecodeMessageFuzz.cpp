// Fuzzes the pure decoder of received frames. Besides running it under the sanitizers, it checks
// what the decoder promises: every map in the decoded parameters finds each of its own keys at
// that key's entry, and no key appears twice in a map.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "core/Protocol.hpp"

namespace {

using namespace daridu;

void checkMaps(const DynamicValue& value);

void checkMap(const DynamicMap& map) {
    std::set<std::string_view> keys;
    for (const auto& [key, member] : map) {
        if (!keys.insert(key).second) std::abort();  // a key twice
        if (map.find(key) != &member) std::abort();  // the index lost an entry
        checkMaps(member);
    }
    if (keys.size() != map.size()) std::abort();
}

void checkMaps(const DynamicValue& value) {
    if (const auto* map = value.asMap()) checkMap(*map);
    if (const auto* array = value.asArray())
        for (const auto& item : *array) checkMaps(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    const auto message = protocol::decode(frame);
    if (const auto* request = std::get_if<protocol::Request>(&message)) {
        checkMap(request->params.values());
        // What a handler answers with its parameters goes out again, or is dropped as a whole.
        auto copy = request->params.values();
        (void)protocol::encode(protocol::response(request->id, DynamicValue(std::move(copy))));
    }
    return 0;
}
