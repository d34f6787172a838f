/*
 * Turns byte streams into valid UTF-8 and measures, caps and lowercases text by user-perceived
 * characters. incompleteTailLength uses the lead-byte table to find a character cut off at the
 * end. Utf8Chunker carries those bytes into its next call and checks the rest with isValidUtf8.
 * capText, firstCharacterLength and characterCount walk code points with utf8proc and its stateful
 * grapheme-break rule, so several code points forming one cluster count as one character.
 */
#include "base/Text.hpp"

#include "base/Utf8.hpp"

#include <utf8proc.h>

namespace daridu {
namespace {

// Length of the sequence a lead byte starts, and the range its second byte must lie in
// (which rules out overlong forms, surrogates and values beyond U+10FFFF); 0 for a byte that
// cannot start a character.
struct Lead {
    std::size_t length;
    unsigned char low, high;
};

Lead leadOf(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::size_t incompleteTailLength(std::string_view bytes) {
    // The last lead byte within the final three bytes, if the sequence it starts is cut short.
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if (isContinuation(c)) continue;
        const std::size_t length = leadOf(c).length;
        // Example: a text ending E2 82 skips 82 as a continuation, then finds E2 with length 3 > 2
        // and returns 2; ending E2 82 AC gives 3 > 3 false and returns 0. A byte that starts
        // nothing has length 0 and is left for validation to reject.
        return length > back ? back : 0;
    }
    return 0;
}

std::optional<std::string> Utf8Chunker::next(std::string_view bytes) {
    // heldBack_ is cleared after the move because a moved-from string is valid but unspecified.
    std::string text = std::move(heldBack_);
    heldBack_.clear();
    text.append(bytes);
    const std::size_t tail = incompleteTailLength(text);
    // The tail is held back before validation, so even when this call returns nothing the next
    // call still begins with it.
    heldBack_.assign(text, text.size() - tail, tail);
    text.resize(text.size() - tail);
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

std::string capText(std::string text, std::size_t maxBytes, std::size_t maxCharacters,
                    std::string_view marker) {
    // Dropping an unfinished tail first means a text that is over maxBytes only because of those
    // bytes comes back whole.
    text.resize(text.size() - incompleteTailLength(text));
    if (text.size() <= maxBytes) return text;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t pos = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    std::size_t characters = 0;
    while (pos < size) {
        utf8proc_int32_t cp = 0;
        const auto len = utf8proc_iterate(bytes + pos, size - pos, &cp);
        if (len <= 0) break;  // not reached for valid text
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state)) {
            // Stops before a break once maxCharacters clusters are counted, so pos ends the last
            // whole cluster. Example: "e" plus combining acute plus "x" with maxCharacters 1 keeps
            // the first three bytes; maxCharacters 0 leaves only the marker.
            if (characters == maxCharacters) break;
            ++characters;
        }
        previous = cp;
        pos += len;
    }
    text.resize(static_cast<std::size_t>(pos));
    text.append(marker);
    return text;
}

std::size_t firstCharacterLength(std::string_view text) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t pos = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    while (pos < size) {
        utf8proc_int32_t cp = 0;
        const auto len = utf8proc_iterate(bytes + pos, size - pos, &cp);
        // An invalid sequence at the start counts as a one-byte character; one later ends the
        // cluster before it.
        if (len <= 0) return pos == 0 ? 1 : static_cast<std::size_t>(pos);
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, cp, &state)) break;
        previous = cp;
        pos += len;
    }
    return static_cast<std::size_t>(pos);
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        // Each non-empty text loses at least one byte per step, so the loop ends.
        text.remove_prefix(firstCharacterLength(text));
        ++count;
    }
    return count;
}

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t pos = 0;
    while (pos < size) {
        utf8proc_int32_t cp = 0;
        const auto len = utf8proc_iterate(bytes + pos, size - pos, &cp);
        // Invalid bytes are copied one at a time and walking resumes at the next byte.
        if (len <= 0) {
            out.push_back(text[static_cast<std::size_t>(pos)]);
            ++pos;
            continue;
        }
        utf8proc_uint8_t encoded[4];
        const auto n = utf8proc_encode_char(utf8proc_tolower(cp), encoded);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
        pos += len;
    }
    return out;
}

}  // namespace daridu
