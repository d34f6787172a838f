// Fuzzes what the input actions take apart: key combinations and texts to type, on the
// simulated desktop. A combination either presses exactly one key or posts nothing; a text's
// key-downs carry exactly its UTF-16 units, one event per user-perceived character.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "actions/automation/InputBridge.hpp"
#include "base/Text.hpp"
#include "base/Utf8.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace {

using namespace daridu;

void check(bool condition) {
    if (!condition) std::abort();
}

void fuzzCombo(const std::string& text) {
    sim::SimDesktop desktop;
    InputBridge input(desktop.events, desktop.clock, Timings{});
    const auto reply = input.keyCombo({{"combo", text}});
    const auto events = desktop.events->events();
    check(isFailure(reply) ? events.empty() : events.size() == 2);
}

void fuzzTyping(const std::string& text) {
    sim::SimDesktop desktop;
    Timings timings;
    InputBridge input(desktop.events, desktop.clock, timings);
    const auto reply = input.keyType({{"text", text}});
    std::u16string units;
    std::size_t downs = 0;
    for (const auto& event : desktop.events->events()) {
        const auto* key = std::get_if<KeyEvent>(&event);
        check(key && key->virtualKey == 0 && key->flags == 0);
        if (!key->down) {
            check(!key->text);
            continue;
        }
        check(key->text && !key->text->empty());
        units += *key->text;
        ++downs;
    }
    const std::size_t characters = characterCount(text);
    const std::size_t mostInTime = timings.requestTimeout / timings.inputTypePause;
    if (characters <= mostInTime) {
        check(!isFailure(reply));
        check(downs == characters);
        check(units == utf16FromUtf8(text));
    } else {
        check(isFailure(reply));
        check(downs == mostInTime);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzCombo(text);
    fuzzTyping(text);
    return 0;
}
