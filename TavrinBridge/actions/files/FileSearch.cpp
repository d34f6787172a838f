#include "actions/files/FileSearch.hpp"

#include <filesystem>

#include "actions/files/FileText.hpp"

namespace daridu {

std::vector<std::string> outputLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        auto feed = output.find('\n', start);
        if (feed == std::string_view::npos) feed = output.size();
        if (feed > start) lines.emplace_back(output.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

std::vector<std::string> grepArguments(GrepTool tool, const std::string& pattern,
                                       const std::string& path, std::int64_t context,
                                       const std::string* glob) {
    std::vector<std::string> args;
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
    args.emplace_back("--");
    args.push_back(pattern);
    args.push_back(path);
    return args;
}

std::vector<std::string> globArguments(const std::string& pattern, const std::string& path) {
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
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return {"--database", database, "--ignore-case", "--basename", "--", escaped};
}

std::vector<std::string> walkForName(const std::string& root, std::string_view query,
                                     std::size_t limit) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const auto wanted = foldCase(query);
    if (!wanted || limit == 0) return found;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto name = foldCase(it->path().filename().native());
        if (name && name->find(*wanted) != std::string::npos) {
            found.push_back(it->path().native());
            if (found.size() >= limit) break;
        }
    }
    return found;
}

}  // namespace daridu
