/*
 * Parameterised GoogleTest suites check the UTF-8 text helpers. They cover a streaming chunker
 * that holds back a character split across chunks and rejects malformed pieces, and capText, which
 * cuts by byte and character limits and adds a marker. They also cover cutting text into
 * user-perceived characters, with counting and UTF-16 conversion, and lowercasing. Each table row
 * is a plain struct read through GetParam, and every failure message carries the row's label so
 * the failing row can be found.
 */
#include <gtest/gtest.h>

#include "base/Text.hpp"
#include "base/Utf8.hpp"

namespace daridu {
namespace {

// One row for the chunker: pieces[i] is what next() must return for chunks[i], so both vectors
// must have the same length, and std::nullopt marks a chunk whose piece is rejected.
struct ChunkCase {
    const char* label;
    std::vector<std::string> chunks;
    std::vector<std::optional<std::string>> pieces;
    // Whether the chunker still holds bytes of an unfinished character after the last chunk has
    // been fed.
    bool incompleteAtEnd;
};

class Utf8Chunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Utf8Chunking, HoldsSplitCharactersBackAndDropsInvalidPieces) {
    const auto& c = GetParam();
    // One chunker serves the whole row because held-back bytes carry between calls: in "two-byte
    // split", "a\xC3" yields only "a", and the held byte reappears at the front of the next piece.
    Utf8Chunker chunker;
    for (std::size_t i = 0; i < c.chunks.size(); ++i)
        EXPECT_EQ(chunker.next(c.chunks[i]), c.pieces[i]) << c.label << " chunk " << i;
    EXPECT_EQ(chunker.incomplete(), c.incompleteAtEnd) << c.label;
}

// An empty piece means every byte was held back, not rejected. In "invalid byte" the whole first
// chunk is dropped, not just the bad byte, and the chunker still accepts "next". The last row
// shows that held-back bytes are checked again once their continuation arrives.
INSTANTIATE_TEST_SUITE_P(
    ShellChunks, Utf8Chunking,
    ::testing::Values(ChunkCase{"ascii", {"abc"}, {"abc"}, false},
                      ChunkCase{"two-byte split", {"a\xC3", "\xA9z"}, {"a", "\xC3\xA9z"}, false},
                      ChunkCase{"four-byte split thrice",
                                {"\xF0", "\x9F", "\x98", "\x80!"},
                                {"", "", "", "\xF0\x9F\x98\x80!"},
                                false},
                      ChunkCase{"ends inside a character", {"ok\xE2\x82"}, {"ok"}, true},
                      ChunkCase{"invalid byte",
                                {"a\xFF"
                                 "b",
                                 "next"},
                                {std::nullopt, "next"},
                                false},
                      ChunkCase{"overlong form", {"\xC0\xAF"}, {std::nullopt}, false},
                      ChunkCase{"surrogate", {"\xED\xA0\x80"}, {std::nullopt}, false},
                      ChunkCase{"bad continuation after a split",
                                {"\xE2", "\x28\xA1"},
                                {"", std::nullopt},
                                false}));

struct CapCase {
    const char* label;
    std::string text;
    std::size_t maxBytes;
    std::size_t maxCharacters;
    std::string expected;
};

class TextCapping : public ::testing::TestWithParam<CapCase> {};

// The marker passed here is the "|cut" that ends every truncated expected string.
TEST_P(TextCapping, KeepsWholeCharactersAndAddsTheMarker) {
    const auto& c = GetParam();
    EXPECT_EQ(capText(c.text, c.maxBytes, c.maxCharacters, "|cut"), c.expected) << c.label;
}

// The rows show the rule. Text within maxBytes comes back without the marker even when it has more
// characters than maxCharacters, as in "within". Text over maxBytes keeps at most maxCharacters
// whole characters and gets the marker. An unfinished character at the end is dropped even under
// both limits.
INSTANTIATE_TEST_SUITE_P(
    ShellCaps, TextCapping,
    ::testing::Values(CapCase{"within", "abcd", 4, 2, "abcd"},
                      CapCase{"ascii over", "abcdef", 4, 4, "abcd|cut"},
                      // Over in bytes, not in characters: everything, and the marker.
                      CapCase{"multi-byte", "\xC3\xA9\xC3\xA9\xC3\xA9", 4, 4,
                              "\xC3\xA9\xC3\xA9\xC3\xA9|cut"},
                      // e + combining acute is one character.
                      CapCase{"combining",
                              "e\xCC\x81"
                              "e\xCC\x81"
                              "e\xCC\x81",
                              4, 2,
                              "e\xCC\x81"
                              "e\xCC\x81|cut"},
                      CapCase{"flag pair",
                              "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                              "ab",
                              4, 1, "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA|cut"},
                      CapCase{"unfinished end dropped", "ab\xE2\x82", 10, 10, "ab"}));

// How text is cut into user-perceived characters, and each character's UTF-16 units.
struct CharacterCase {
    const char* label;
    std::string text;
    std::vector<std::string> characters;
    // Expected UTF-16 of the whole text, where each invalid byte becomes one U+FFFD unit, as the
    // last row shows.
    std::u16string utf16;
};

class Characters : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(Characters, AreExtendedGraphemeClusters) {
    const auto& c = GetParam();
    std::vector<std::string> cut;
    // Cuts the text by calling firstCharacterLength on what is left; the assertion below stops the
    // loop, which would otherwise spin forever on a zero length.
    for (std::string_view rest = c.text; !rest.empty();) {
        const std::size_t n = firstCharacterLength(rest);
        ASSERT_GT(n, 0u) << c.label;
        cut.emplace_back(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    EXPECT_EQ(cut, c.characters) << c.label;
    // characterCount must agree with the number of pieces the loop produced.
    EXPECT_EQ(characterCount(c.text), c.characters.size()) << c.label;
    EXPECT_EQ(utf16FromUtf8(c.text), c.utf16) << c.label;
}

// "\r\n" is one character, each pair of flag code points is one character so three flags give
// three, and each invalid byte stands as its own character rather than being merged or dropped.
INSTANTIATE_TEST_SUITE_P(
    Typing, Characters,
    ::testing::Values(
        CharacterCase{"empty", "", {}, u""},
        CharacterCase{"ascii and line feed", "a\nb", {"a", "\n", "b"}, u"a\nb"},
        CharacterCase{"carriage return and line feed are one", "\r\n", {"\r\n"}, u"\r\n"},
        CharacterCase{"combining accent", "e\xCC\x81x", {"e\xCC\x81", "x"}, u"e\u0301x"},
        CharacterCase{"emoji with skin tone",
                      "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
                      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
                      u"\U0001F44D\U0001F3FD"},
        CharacterCase{"three flags",
                      "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
                      "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
                      {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
                       "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
                      u"\U0001F1EF\U0001F1F5\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"},
        CharacterCase{"Hangul syllable from jamo",
                      "\xE1\x84\x80\xE1\x85\xA1",
                      {"\xE1\x84\x80\xE1\x85\xA1"},
                      u"\u1100\u1161"},
        CharacterCase{
            "invalid bytes stand alone", "a\xFF\xC3", {"a", "\xFF", "\xC3"}, u"a\uFFFD\uFFFD"}));

// Non-ASCII letters are mapped as well as ASCII ones, an invalid byte passes through unchanged
// between mapped letters, and empty input stays empty.
TEST(Lowercased, MapsEveryCharacterAndKeepsInvalidBytes) {
    EXPECT_EQ(lowercased("Safari"), "safari");
    EXPECT_EQ(lowercased("\xC3\x89"
                         "COLE \xCE\xA3"),
              "\xC3\xA9"
              "cole \xCF\x83");  // ÉCOLE Σ
    EXPECT_EQ(lowercased("A\xFF"
                         "B"),
              "a\xFF"
              "b");
    EXPECT_EQ(lowercased(""), "");
}

}  // namespace
}  // namespace daridu
