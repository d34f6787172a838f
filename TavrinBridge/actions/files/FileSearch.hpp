#pragma once
// The command lines of the search tools and the reading of their output, plus the directory
// walk that stands in for the file-name index where the machine has none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daridu {

// The tool's output split at line feeds, empty lines dropped.
std::vector<std::string> outputLines(std::string_view output);

enum class GrepTool { Ripgrep, Grep };

// Line numbers, at most 100 matching lines per file, `context` lines around each match when
// above 0, a file-name filter when `glob` is given; pattern and path behind "--".
std::vector<std::string> grepArguments(GrepTool tool, const std::string& pattern,
                                       const std::string& path, std::int64_t context,
                                       const std::string* glob);

// Items named like `pattern` at most 10 levels below `path`, leaving out whatever lies in a
// node_modules or .git folder. A path starting with a hyphen gets a leading "./".
std::vector<std::string> globArguments(const std::string& pattern, const std::string& path);

// The index query for names containing `query`, case-insensitive, in `database`. Wildcards in
// the query are escaped so that the name match is always "contains".
std::vector<std::string> indexArguments(const std::string& database, std::string_view query);

// Paths below `root` (not `root` itself) whose own name contains `query`, case-insensitively,
// in walk order, at most `limit` of them. Links are not followed; unreadable folders are
// skipped.
std::vector<std::string> walkForName(const std::string& root, std::string_view query,
                                     std::size_t limit);

}  // namespace daridu
