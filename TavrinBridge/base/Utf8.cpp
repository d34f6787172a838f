/*
 * Validates and decodes UTF-8 with one sequence checker. utf8SequenceLength enforces the lead-byte
 * ranges and second-byte limits that exclude overlong forms, surrogates and values above U+10FFFF.
 * isValidUtf8 alternates fast ASCII skipping with that check. utf16FromUtf8 uses the same check
 * and turns each rejected byte into U+FFFD.
 */
#include "base/Utf8.hpp"

#include <cstdint>
#include <cstring>

namespace daridu {

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The bounds check makes a sequence cut off by the end of s return 0 instead of reading past
    // it.
    const auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    if (c < 0x80) return 1;
    // C0 and C1 are excluded because they could only encode code points below U+0080.
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        const unsigned char c1 = b(i + 1);
        // Example: E0 9F BF would be U+07FF in three bytes, which fits in two.
        if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        const unsigned char c1 = b(i + 1);
        if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
        if (c == 0xF4 && c1 > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

std::size_t skipAscii(std::string_view text, std::size_t i) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // Any byte with its high bit set stops the word loop; the byte loop then stops exactly at
        // it.
        if (word & kHighBits) break;
        i += 8;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    for (;;) {
        i = skipAscii(text, i);
        if (i >= text.size()) return true;
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
}

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Every sequence of n bytes yields at most n code units, so this reserve is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        const auto b = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(text[i + k]));
        };
        char32_t cp = 0;
        switch (n) {
            case 1:
                cp = b(0);
                break;
            case 2:
                cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
                break;
            case 3:
                cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
                break;
            default:
                cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                     (b(3) & 0x3F);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // Example: U+1F600 minus 0x10000 is 0xF600, giving D800+0x3D = D83D and DC00+0x200 =
            // DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

}  // namespace daridu
