/*
 * Splits and numbers lines, checks UTF-8 that arrives in pieces, keeps one window of lines from a
 * streamed read, replaces text for edits and case-folds text with utf8proc. LineWindow is the
 * ReadSink a read feeds: every piece or run of zeros goes to its Utf8Check and its line count, and
 * numbered text is kept only for lines inside the window and only up to keepLimit bytes. isText is
 * meant to be asked once, after the last piece, since finish clears what is pending. replaceText
 * reports failure in its error field and leaves the text empty.
 */
#include "actions/files/FileText.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace daridu {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            // An empty text gives one empty line, and "a\n" gives "a" and "".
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
    // The 12 bytes per line are a guess at the room for the number, the tab and the line feed.
    for (std::size_t i = start; i < end; ++i) needed += lines[i].size() + 12;
    out.reserve(needed);
    for (std::size_t i = start; i < end; ++i) {
        if (i > start) out.push_back('\n');
        // Numbers start at start + 1, so lines [0, 2) print as "1\t…\n2\t…".
        out += std::to_string(i + 1);
        out.push_back('\t');
        out += lines[i];
    }
    return out;
}

namespace {

// The length a sequence starting with `lead` has, 0 when no sequence starts with it.
std::size_t expectedLength(unsigned char lead) {
    // C0 and C1 could only start overlong encodings and F5 and above would encode values beyond
    // U+10FFFF, so none of them starts a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void Utf8Check::add(std::string_view piece) {
    // Once invalid, the check stays invalid, and later pieces are ignored.
    if (!valid_) return;
    std::size_t i = 0;
    if (!pending_.empty()) {
        const std::size_t need = expectedLength(static_cast<unsigned char>(pending_[0]));
        while (pending_.size() < need && i < piece.size()) pending_.push_back(piece[i++]);
        // A piece too short to complete the pending sequence leaves it waiting for the next one.
        if (pending_.size() < need) return;
        // The completed sequence must check out as exactly `need` bytes, or the whole is invalid.
        if (utf8SequenceLength(pending_, 0) != need) {
            valid_ = false;
            return;
        }
        pending_.clear();
    }
    for (;;) {
        i = skipAscii(piece, i);
        if (i >= piece.size()) return;
        const std::size_t n = utf8SequenceLength(piece, i);
        if (n > 0) {
            i += n;
            continue;
        }
        // A sequence the end of the piece cuts short is finished by the next piece.
        const std::size_t need = expectedLength(static_cast<unsigned char>(piece[i]));
        // A sequence counts as cut only when its lead byte is valid, it would run past the end,
        // and every byte after the lead is a continuation byte. A piece ending in E2 82 waits for
        // more; one ending in E2 41 is invalid.
        const bool cut = need > 0 && i + need > piece.size() &&
                         std::all_of(piece.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                     piece.end(), isContinuation);
        if (cut)
            pending_.assign(piece.substr(i));
        else
            valid_ = false;
        return;
    }
}

void Utf8Check::addZeros() {
    // Zeros are not continuation bytes, so a sequence cut before them can never be completed.
    if (!pending_.empty()) valid_ = false;
}

bool Utf8Check::finish() {
    // A sequence still pending at the end is truncated. Clearing it lets a later call return the
    // stored verdict.
    if (!pending_.empty()) valid_ = false;
    pending_.clear();
    return valid_;
}

LineWindow::LineWindow(std::uint64_t first, std::optional<std::uint64_t> count,
                       std::size_t keepLimit, std::stop_token stop)
    : first_(first), count_(count), keepLimit_(keepLimit), stop_(std::move(stop)) {
    if (inWindow()) startLine();
}

bool LineWindow::inWindow() const {
    // The first test comes first so that the unsigned subtraction cannot wrap; a count of 0 gives
    // an empty window.
    return line_ >= first_ && (!count_ || line_ - first_ < *count_);
}

bool LineWindow::fits(std::uint64_t more) {
    if (overflowed_) return false;
    if (content_.size() + more <= keepLimit_) return true;
    overflowed_ = true;
    // With keepLimit 10, 8 bytes kept and 3 more wanted, the window overflows; the swap frees the
    // memory, and from then on nothing is kept.
    std::string().swap(content_);
    return false;
}

void LineWindow::startLine() {
    // Only lines after the first one in the window get a leading line feed, as numberedLines joins
    // them.
    std::string head = line_ > first_ ? "\n" : "";
    head += std::to_string(line_ + 1);
    head.push_back('\t');
    if (fits(head.size())) content_ += head;
}

void LineWindow::keep(std::string_view text) {
    if (!text.empty() && inWindow() && fits(text.size())) content_.append(text);
}

void LineWindow::keepZeros(std::uint64_t count) {
    if (count > 0 && inWindow() && fits(count)) content_.append(count, '\0');
}

void LineWindow::bytes(std::string_view piece) {
    utf8_.add(piece);
    bytes_ += piece.size();
    std::size_t start = 0;
    for (;;) {
        const auto feed = piece.find('\n', start);
        if (feed == std::string_view::npos) {
            // Text after the last line feed of a piece belongs to a line that the next piece
            // continues.
            keep(piece.substr(start));
            return;
        }
        keep(piece.substr(start, feed - start));
        ++line_;
        // Each line feed ends a line, and the next line's number is written only if that line
        // falls in the window.
        if (inWindow()) startLine();
        start = feed + 1;
    }
}

void LineWindow::zeros(std::uint64_t count) {
    utf8_.addZeros();
    bytes_ += count;
    keepZeros(count);
}

Replacement replaceText(std::string_view text, std::string_view oldString,
                        std::string_view newString, bool replaceAll) {
    Replacement out;
    // An empty oldString is reported as not found; it would otherwise match at every position.
    const auto first = oldString.empty() ? std::string_view::npos : text.find(oldString);
    if (first == std::string_view::npos) {
        out.error = std::string(kNotFoundInFile);
        return out;
    }
    // The second search starts after the end of the first match, so overlaps do not count: in
    // "aaa" the string "aa" is unique and is replaced once, giving "Xa".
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
        // Without replaceAll, the loop ends after the first replacement.
        at = replaceAll ? text.find(oldString, from) : std::string_view::npos;
    }
    out.text.append(text.substr(from));
    return out;
}

std::optional<std::string> foldCase(std::string_view text) {
    utf8proc_uint8_t* folded = nullptr;
    // Case folding together with stable composition lets texts that differ only in letter case or
    // in composed or decomposed accents compare equal.
    const auto n = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
        static_cast<utf8proc_ssize_t>(text.size()), &folded,
        static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    // The buffer is freed on both paths; a negative result means utf8proc rejected the text, for
    // instance as invalid UTF-8.
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(folded, &std::free);
    if (n < 0) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(n));
}

}  // namespace daridu
