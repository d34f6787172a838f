#include "actions/KeyTyping.hpp"

#include "base/Text.hpp"
#include "base/Utf8.hpp"

namespace daridu {

TypingOutcome typeCharacters(EventPoster& events, RequestTime& time, std::string_view text,
                             Clock::Duration pause) {
    TypingOutcome outcome;
    while (!text.empty()) {
        if (time.isUp()) return outcome;
        const std::size_t size = firstCharacterLength(text);
        static_cast<void>(
            events.post(KeyEvent{0, true, 0, utf16FromUtf8(text.substr(0, size))}, EventTap::Hid));
        static_cast<void>(events.post(KeyEvent{0, false, 0, std::nullopt}, EventTap::Hid));
        text.remove_prefix(size);
        ++outcome.typed;
        time.wait(pause);
    }
    outcome.finished = true;
    return outcome;
}

std::string typingStoppedMessage(std::size_t typed, std::size_t total) {
    return "Typing stopped after " + std::to_string(typed) + " of " + std::to_string(total) +
           " characters: the request's time is up";
}

}  // namespace daridu
