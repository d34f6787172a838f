// Text read in pieces gives what the whole text gives: the same UTF-8 verdict wherever the pieces
// are cut, and the same numbered window of lines.

#include <gtest/gtest.h>

#include "actions/files/FileText.hpp"

namespace daridu::testing {
namespace {

const std::vector<std::string> kTexts = {
    "",
    "plain ascii\nover two lines\n",
    "caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\n\n\xe2\x82\xac",  // two, three and four bytes
    std::string("nul\0inside\n", 11),
    "cut at the end \xe2\x82",          // a sequence the text ends in the middle of
    "bad \xc3( continuation",           // a lead byte without its continuation
    "surrogate \xed\xa0\x80",           // not a character
    "overlong \xe0\x80\x80",            // an overlong form
    "too high \xf4\x90\x80\x80",        // beyond U+10FFFF
    "lone continuation \x80 here",      // a continuation without its lead
    "\n\n\n",                           // nothing but line feeds
    "ends\r\nwith carriage returns\r",  // carriage returns stay in their lines
};

// Every way of cutting `text` in two, and into pieces of every size from 1 to 5.
std::vector<std::vector<std::string_view>> cuts(std::string_view text) {
    std::vector<std::vector<std::string_view>> out;
    for (std::size_t at = 0; at <= text.size(); ++at)
        out.push_back({text.substr(0, at), text.substr(at)});
    for (std::size_t size = 1; size <= 5; ++size) {
        std::vector<std::string_view> pieces;
        for (std::size_t at = 0; at < text.size(); at += size)
            pieces.push_back(text.substr(at, size));
        out.push_back(pieces);
    }
    return out;
}

TEST(Utf8Check, GivesTheWholeTextsVerdictWhereverThePiecesAreCut) {
    for (const auto& text : kTexts)
        for (const auto& pieces : cuts(text)) {
            Utf8Check check;
            for (const auto piece : pieces) check.add(piece);
            EXPECT_EQ(check.finish(), isValidUtf8(text)) << text << " in " << pieces.size();
        }
}

TEST(LineWindow, KeepsWhatNumberingTheWholeTextKeeps) {
    struct Window {
        std::uint64_t first;
        std::optional<std::uint64_t> count;
    };
    const std::vector<Window> windows = {{0, std::nullopt}, {0, 1},   {1, 2},
                                         {2, std::nullopt}, {3, 100}, {50, 1}};
    for (const auto& text : kTexts) {
        const auto lines = splitLines(text);
        for (const auto& w : windows) {
            const std::size_t start = std::min<std::size_t>(w.first, lines.size());
            const std::size_t end =
                w.count ? std::min<std::size_t>(start + *w.count, lines.size()) : lines.size();
            const std::string expected = numberedLines(lines, start, end);
            for (const auto& pieces : cuts(text)) {
                LineWindow window(w.first, w.count, 1 << 20);
                for (const auto piece : pieces) window.bytes(piece);
                EXPECT_EQ(window.totalLines(), static_cast<std::int64_t>(lines.size()));
                EXPECT_EQ(window.byteCount(), text.size());
                EXPECT_EQ(window.isText(), isValidUtf8(text));
                EXPECT_FALSE(window.overflowed());
                EXPECT_EQ(window.takeContent(), expected) << text << " from " << w.first;
            }
        }
    }
}

TEST(LineWindow, CountsHolesAsZerosAndKeepsNoMoreThanItsLimit) {
    LineWindow window(1, 1, 16);
    window.bytes("a\n");
    window.zeros(4);
    window.bytes("b\nc");
    EXPECT_EQ(window.totalLines(), 3);
    EXPECT_EQ(window.byteCount(), 9u);
    EXPECT_TRUE(window.isText());
    EXPECT_EQ(window.takeContent(), std::string("2\t\0\0\0\0b", 7));

    // A hole in the middle of a sequence cuts it.
    LineWindow cut(0, std::nullopt, 16);
    cut.bytes("\xe2\x82");
    cut.zeros(1);
    EXPECT_FALSE(cut.isText());

    // Over the limit, nothing is kept, and the lines are still counted.
    LineWindow small(0, 2, 8);
    small.bytes("short\nmuch longer than eight\nlast");
    EXPECT_TRUE(small.overflowed());
    EXPECT_EQ(small.totalLines(), 3);
    EXPECT_EQ(small.takeContent(), "");
}

}  // namespace
}  // namespace daridu::testing
