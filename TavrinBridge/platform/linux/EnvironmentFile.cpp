/*
 * Scans every line of the text for assignments to one key and unquotes each value it finds.
 */
#include "platform/linux/EnvironmentFile.hpp"

namespace daridu {
namespace {

std::string unquote(std::string_view value) {
    // Trailing blanks and a CR are removed first, so that quotes are still found on CRLF lines.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.remove_suffix(1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return std::string(value.substr(1, value.size() - 2));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    value = value.substr(1, value.size() - 2);
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Only these four characters can be escaped and any other backslash stays: "a\nb" keeps
        // its backslash, while "a\$b" gives a$b.
        const bool escape = value[i] == '\\' && i + 1 < value.size() &&
                            std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos;
        if (escape) ++i;
        out.push_back(value[i]);
    }
    return out;
}

}  // namespace

std::optional<std::string> environmentFileValue(std::string_view text, std::string_view key) {
    std::optional<std::string> found;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // The = must follow the key at once, so neither KEYS=x nor KEY =x assigns KEY.
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            line[key.size()] == '=')
            found = unquote(line.substr(key.size() + 1));  // the last assignment counts
    }
    return found;
}

}  // namespace daridu
