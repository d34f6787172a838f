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

// Paths below the folder `root` (open for reading; its path `rootPath`), not the folder itself,
// whose own name contains `query`, case-insensitively, in walk order, at most `limit` of them.
// The walk goes from handle to handle and never through a link; unreadable folders are skipped.
std::vector<std::string> walkForName(int root, const std::string& rootPath, std::string_view query,
                                     std::size_t limit);

// A search tool runs in the folder searched and is given a relative `argument` ("." or
// "./name"); its output lines name what they found below that argument. `relabel` puts the path
// the request gave back in front, as the tool would have printed it: `prefix` replaces the
// argument and its separator.
std::string relabel(std::string line, std::string_view argument, std::string_view prefix);
// What a tool puts before the names below its starting point `start`: a separator after it,
// unless it ends with one. GNU grep first trims repeated separators at the end; ripgrep and find
// keep them.
std::string childPrefix(std::string_view start, GrepTool trimming);

// Whether find's "-name `pattern`" matches the item at `path` (its own name, shell wildcards).
bool nameMatches(std::string_view pattern, std::string_view path);
// Whether a path the glob found is kept: none below a node_modules or .git folder, as find's
// "-not -path" tests on the path as printed decide it.
bool globKeeps(const std::string& path);

}  // namespace daridu
