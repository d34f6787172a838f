#pragma once
// Text helpers of the file actions: UTF-8 validation, line numbering and the text replacement
// of "files.edit".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf8.hpp"

namespace daridu {

// The pieces between line feeds: a text that ends with a line feed has a last, empty line; a
// carriage return stays part of its line.
std::vector<std::string_view> splitLines(std::string_view text);

// Lines [start, end) as "<number>\t<line>" joined with line feeds, numbered from start + 1.
std::string numberedLines(const std::vector<std::string_view>& lines, std::size_t start,
                          std::size_t end);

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
