#pragma once
// UTF-8 checks shared by every part that turns bytes into text.

#include <cstddef>
#include <string>
#include <string_view>

namespace daridu {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when none starts there (overlong
// forms, surrogates and values beyond U+10FFFF are invalid).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

// The end of the run of plain ASCII starting at text[i], eight bytes at a time.
std::size_t skipAscii(std::string_view text, std::size_t i);

bool isValidUtf8(std::string_view text);

// The UTF-16 code units of `text`; a byte that starts no valid sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace daridu
