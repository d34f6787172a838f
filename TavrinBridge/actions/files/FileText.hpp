#pragma once
// Text helpers of the file actions: UTF-8 validation, line numbering, the window of lines a read
// keeps, and the text replacement of "files.edit".

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {

// The pieces between line feeds: a text that ends with a line feed has a last, empty line; a
// carriage return stays part of its line.
std::vector<std::string_view> splitLines(std::string_view text);

// Lines [start, end) as "<number>\t<line>" joined with line feeds, numbered from start + 1.
std::string numberedLines(const std::vector<std::string_view>& lines, std::size_t start,
                          std::size_t end);

// Checks UTF-8 that arrives in pieces, a sequence possibly cut between two of them.
class Utf8Check {
  public:
    void add(std::string_view piece);
    void addZeros();
    // After the last piece: true when the whole was valid UTF-8.
    bool finish();

  private:
    std::string pending_;  // the start of a sequence cut by the end of the last piece
    bool valid_ = true;
};

// Reads a text once, front to back, and keeps only the lines of one window, numbered as
// `numberedLines` numbers them. What it holds stays within `keepLimit` bytes whatever the size of
// the text: a window that would hold more keeps nothing and says so.
class LineWindow final : public ReadSink {
  public:
    // Keeps lines [first, first + count), to the end when `count` is empty. A stop request ends
    // the reading.
    LineWindow(std::uint64_t first, std::optional<std::uint64_t> count, std::size_t keepLimit,
               std::stop_token stop = {});

    void bytes(std::string_view piece) override;
    void zeros(std::uint64_t count) override;
    bool stopped() const override { return stop_.stop_requested(); }

    // After the last piece.
    bool isText() { return utf8_.finish(); }
    std::int64_t totalLines() const { return static_cast<std::int64_t>(line_ + 1); }
    std::uint64_t byteCount() const { return bytes_; }
    bool overflowed() const { return overflowed_; }
    std::string takeContent() { return std::move(content_); }

  private:
    bool inWindow() const;
    void startLine();
    void keep(std::string_view text);
    void keepZeros(std::uint64_t count);
    bool fits(std::uint64_t more);

    std::uint64_t first_;
    std::optional<std::uint64_t> count_;
    std::size_t keepLimit_;
    std::uint64_t line_ = 0;  // the line being read, from 0
    std::uint64_t bytes_ = 0;
    bool overflowed_ = false;
    std::string content_;
    Utf8Check utf8_;
    std::stop_token stop_;
};

inline constexpr std::string_view kNotFoundInFile = "old_string not found in file";
inline constexpr std::string_view kNotUnique =
    "old_string is not unique in the file. Provide more context or use replace_all.";

struct Replacement {
    std::string text;               // the new text, when `error` is empty
    std::int64_t replacements = 0;  // occurrences replaced
    std::optional<std::string> error;
};

// Case-sensitive, non-overlapping, scanning from the start. Without `replaceAll`, a second
// occurrence after the end of the first refuses the edit. An empty `oldString` is never found.
Replacement replaceText(std::string_view text, std::string_view oldString,
                        std::string_view newString, bool replaceAll);

// The text in Unicode case-folded form for case-insensitive matching; nothing when it is not
// valid UTF-8.
std::optional<std::string> foldCase(std::string_view text);

}  // namespace daridu
