#include <gtest/gtest.h>

#include "base/Text.hpp"

namespace daridu {
namespace {

struct ChunkCase {
    const char* label;
    std::vector<std::string> chunks;
    std::vector<std::optional<std::string>> pieces;
    bool incompleteAtEnd;
};

class Utf8Chunking : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Utf8Chunking, HoldsSplitCharactersBackAndDropsInvalidPieces) {
    const auto& c = GetParam();
    Utf8Chunker chunker;
    for (std::size_t i = 0; i < c.chunks.size(); ++i)
        EXPECT_EQ(chunker.next(c.chunks[i]), c.pieces[i]) << c.label << " chunk " << i;
    EXPECT_EQ(chunker.incomplete(), c.incompleteAtEnd) << c.label;
}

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

TEST_P(TextCapping, KeepsWholeCharactersAndAddsTheMarker) {
    const auto& c = GetParam();
    EXPECT_EQ(capText(c.text, c.maxBytes, c.maxCharacters, "|cut"), c.expected) << c.label;
}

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

}  // namespace
}  // namespace daridu
