#include "actions/files/FileText.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace daridu {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
}

std::string numberedLines(const std::vector<std::string_view>& lines, std::size_t start,
                          std::size_t end) {
    std::string out;
    end = std::min(end, lines.size());
    std::size_t needed = 0;
    for (std::size_t i = start; i < end; ++i) needed += lines[i].size() + 12;
    out.reserve(needed);
    for (std::size_t i = start; i < end; ++i) {
        if (i > start) out.push_back('\n');
        out += std::to_string(i + 1);
        out.push_back('\t');
        out += lines[i];
    }
    return out;
}

Replacement replaceText(std::string_view text, std::string_view oldString,
                        std::string_view newString, bool replaceAll) {
    Replacement out;
    const auto first = oldString.empty() ? std::string_view::npos : text.find(oldString);
    if (first == std::string_view::npos) {
        out.error = std::string(kNotFoundInFile);
        return out;
    }
    if (!replaceAll && text.find(oldString, first + oldString.size()) != std::string_view::npos) {
        out.error = std::string(kNotUnique);
        return out;
    }
    std::size_t from = 0;
    std::size_t at = first;
    while (at != std::string_view::npos) {
        out.text.append(text.substr(from, at - from));
        out.text.append(newString);
        ++out.replacements;
        from = at + oldString.size();
        at = replaceAll ? text.find(oldString, from) : std::string_view::npos;
    }
    out.text.append(text.substr(from));
    return out;
}

std::optional<std::string> foldCase(std::string_view text) {
    utf8proc_uint8_t* folded = nullptr;
    const auto n = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
        static_cast<utf8proc_ssize_t>(text.size()), &folded,
        static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    if (n < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(n));
}

}  // namespace daridu
