#pragma once
// Turning raw bytes into text: UTF-8 checked chunk by chunk, and the caps on what
// one answer returns.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace daridu {

// Cuts a byte stream into valid UTF-8 pieces. A character split across two chunks is held back
// until its end arrives, so that the way a pipe happens to deliver bytes never matters.
class Utf8Chunker {
  public:
    // The text completed by `bytes` (with what was held back before), or nothing when that text
    // is not valid UTF-8; an incomplete character at the end is held back for the next call.
    std::optional<std::string> next(std::string_view bytes);
    // True when bytes are held back: a stream ending now ends inside a character.
    bool incomplete() const { return !heldBack_.empty(); }

  private:
    std::string heldBack_;
};

// The length of an unfinished character at the end of `bytes` (0 to 3).
std::size_t incompleteTailLength(std::string_view bytes);

// When `text` is longer than `maxBytes` bytes: its first `maxCharacters` characters (extended
// grapheme clusters) followed by `marker`. Otherwise the text unchanged. `text` must be valid
// UTF-8; an unfinished character at its end is dropped.
std::string capText(std::string text, std::size_t maxBytes, std::size_t maxCharacters,
                    std::string_view marker);

// The length in bytes of the first user-perceived character (extended grapheme cluster) of
// `text`; 0 for empty text. A byte that starts no valid UTF-8 sequence is a character of its own.
std::size_t firstCharacterLength(std::string_view text);

// The number of user-perceived characters of `text`, counted as firstCharacterLength cuts them.
std::size_t characterCount(std::string_view text);

// `text` with every character mapped to its lower case (Unicode simple case mapping); bytes that
// are not valid UTF-8 are kept as they are.
std::string lowercased(std::string_view text);

}  // namespace daridu
