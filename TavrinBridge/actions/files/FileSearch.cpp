/*
 * Builds argument lists for ripgrep or grep, find and the file-name index tool, and turns their
 * output into the paths a request expects. A tool's output goes through outputLines, then relabel
 * swaps the tool's relative start for the prefix childPrefix derives from the requested path.
 * nameMatches and globKeeps repeat find's own tests on the starting point, which the tool saw
 * under another name. Where there is no index, walkForName walks folders handle by handle,
 * matching the case-folded name of each entry against the case-folded query.
 */
#include "actions/files/FileSearch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "actions/files/FileText.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {

std::vector<std::string> outputLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        auto feed = output.find('\n', start);
        if (feed == std::string_view::npos) feed = output.size();
        // Empty pieces are skipped, so "a\n\nb\n" gives ["a", "b"] and a final line feed adds no
        // empty line.
        if (feed > start) lines.emplace_back(output.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

std::vector<std::string> grepArguments(GrepTool tool, const std::string& pattern,
                                       const std::string& path, std::int64_t context,
                                       const std::string* glob) {
    std::vector<std::string> args;
    // grep needs -r to recurse and takes its count joined with "="; ripgrep recurses on its own
    // and takes the value as a separate argument.
    if (tool == GrepTool::Ripgrep)
        args = {"-n", "--max-count", "100"};
    else
        args = {"-rn", "--max-count=100"};
    if (context > 0) {
        args.emplace_back("-C");
        args.push_back(std::to_string(context));
    }
    if (glob) {
        args.emplace_back(tool == GrepTool::Ripgrep ? "--glob" : "--include");
        args.push_back(*glob);
    }
    // "--" ends the options, so a pattern such as "-x" or a path starting with a hyphen is taken
    // as an operand.
    args.emplace_back("--");
    args.push_back(pattern);
    args.push_back(path);
    return args;
}

std::vector<std::string> globArguments(const std::string& pattern, const std::string& path) {
    // find reads a leading hyphen as part of its expression, so "-foo" is passed as "./-foo".
    return {path.starts_with('-') ? "./" + path : path,
            "-name",
            pattern,
            "-maxdepth",
            "10",
            "-not",
            "-path",
            "*/node_modules/*",
            "-not",
            "-path",
            "*/.git/*"};
}

std::vector<std::string> indexArguments(const std::string& database, std::string_view query) {
    std::string escaped;
    for (const char c : query) {
        // Each wildcard character gets a backslash: "a*b" becomes "a\*b", so the index matches the
        // characters themselves.
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return {"--database", database, "--ignore-case", "--basename", "--", escaped};
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// One folder of the walk (`folder` open for reading), its entries in the order the system lists
// them, each folder entered right after it is seen. Returns false once `limit` paths are found.
bool walkFolder(int folder, const std::string& path, const std::string& wanted, std::size_t limit,
                std::vector<std::string>& found) {
    // fdopendir takes over the descriptor it is given and closedir closes it, so the walk lists a
    // duplicate and the caller's handle stays open.
    const int listing = ::dup(folder);
    if (listing < 0) return true;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listing));
    if (!dir) {
        ::close(listing);
        return true;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + std::string(name);
        // A name that is not valid UTF-8 folds to nothing and never matches, but a folder with
        // such a name is still entered.
        const auto folded = foldCase(name);
        if (folded && folded->find(wanted) != std::string::npos) {
            found.push_back(child);
            // Returning false at the limit unwinds every level of the recursion, so no further
            // entry is read.
            if (found.size() >= limit) return false;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW makes a link to a folder count as a link, not a folder, where
            // the listing does not report the entry type.
            isFolder = ::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(st.st_mode);
        }
        if (!isFolder) continue;
        // Never through a link, also not one that replaced the folder a moment ago; a folder
        // that cannot be read is skipped.
        UniqueFd inner(
            ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.valid() && !walkFolder(inner.get(), child, wanted, limit, found)) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> walkForName(int root, const std::string& rootPath, std::string_view query,
                                     std::size_t limit) {
    std::vector<std::string> found;
    const auto wanted = foldCase(query);
    // Without this guard a limit of 0 would still return the first match, since the count is
    // checked only after a push.
    if (!wanted || limit == 0) return found;
    walkFolder(root, rootPath, *wanted, limit, found);
    return found;
}

std::string relabel(std::string line, std::string_view argument, std::string_view prefix) {
    // With argument "./src" and prefix "lib/src/", "./src/a.c:3:x" becomes "lib/src/a.c:3:x";
    // "./srcx/a.c" and "./src" itself stay unchanged.
    if (line.size() > argument.size() && line.starts_with(argument) && line[argument.size()] == '/')
        line.replace(0, argument.size() + 1, prefix);
    return line;
}

std::string childPrefix(std::string_view start, GrepTool trimming) {
    std::string prefix(start);
    if (trimming == GrepTool::Grep)
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (!prefix.ends_with('/')) prefix.push_back('/');
    return prefix;
}

bool nameMatches(std::string_view pattern, std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return ::fnmatch(std::string(pattern).c_str(), name.c_str(), 0) == 0;
}

bool globKeeps(const std::string& path) {
    // Without FNM_PATHNAME a "*" also spans slashes, so "a/node_modules/b/c" is dropped, while
    // "node_modules/x", with nothing before the folder, is kept.
    return ::fnmatch("*/node_modules/*", path.c_str(), 0) != 0 &&
           ::fnmatch("*/.git/*", path.c_str(), 0) != 0;
}

}  // namespace daridu
