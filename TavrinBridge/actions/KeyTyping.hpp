#pragma once
// Typing a text as synthetic keystrokes, one user-perceived character at a time: each goes as a
// key-down of virtual key 0 carrying all the character's UTF-16 units (so a composed letter or
// an emoji sequence is one event), then a key-up without text, then a pause.

#include <cstddef>
#include <string>
#include <string_view>

#include "actions/RequestTime.hpp"
#include "platform/EventPoster.hpp"

namespace daridu {

struct TypingOutcome {
    std::size_t typed = 0;  // characters typed
    bool finished = false;  // false: the request's time was up first
};

// Types `text` at the HID level, pausing `pause` after each character; stops before the next
// character once `time` is up. Events that cannot be created are skipped.
TypingOutcome typeCharacters(EventPoster& events, RequestTime& time, std::string_view text,
                             Clock::Duration pause);

// The answer when typing stopped early.
std::string typingStoppedMessage(std::size_t typed, std::size_t total);

}  // namespace daridu
