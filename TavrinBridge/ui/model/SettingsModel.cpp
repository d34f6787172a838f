/*
 * Checks the typed DELETE confirmation and builds the disconnect endpoint and the error texts for
 * the settings window. Both confirmation functions first split the text into code points with
 * upperCharacters. A multi-byte character therefore takes one position and never matches a letter
 * of DELETE. disconnectEndpoint rewrites the address with replaceAll in a fixed order.
 */
#include "ui/model/SettingsModel.hpp"

#include <vector>

#include "base/Utf8.hpp"

namespace daridu::ui {
namespace {

constexpr std::string_view kDelete = "DELETE";

// The text's characters (code points), ASCII letters upper-cased; a broken sequence counts as
// one character of its own.
std::vector<std::string> upperCharacters(std::string_view typed) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t length = utf8SequenceLength(typed, i);
        // Forcing at least one byte keeps the loop moving when the length comes back as zero.
        if (length == 0) length = 1;
        std::string c(typed.substr(i, length));
        // Only single-byte a to z is upper-cased, by subtracting the ASCII distance 32; every
        // other character stays as typed.
        if (c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 32);
        out.push_back(std::move(c));
        i += length;
    }
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    // The search resumes after each match, so inserted text is never searched again.
    for (std::size_t at; (at = text.find(from, start)) != std::string::npos;
         start = at + from.size())
        out.append(text, start, at - start).append(to);
    out.append(text, start);
    text = std::move(out);
}

}  // namespace

bool isDeleteConfirmed(std::string_view typed) {
    const auto chars = upperCharacters(typed);
    // This compares character counts, not byte counts: "DELETÉ" has six characters and fails only
    // at the last one.
    if (chars.size() != kDelete.size()) return false;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (chars[i] != std::string(1, kDelete[i])) return false;
    return true;
}

double deleteProgress(std::string_view typed) {
    if (typed.empty()) return 0.0;
    const auto chars = upperCharacters(typed);
    std::size_t same = 0;
    for (std::size_t i = 0; i < chars.size() && i < kDelete.size(); ++i)
        if (chars[i] == std::string(1, kDelete[i])) ++same;
    return static_cast<double>(same) / static_cast<double>(kDelete.size());
}

std::string disconnectEndpoint(std::string_view serverUrl) {
    std::string url(serverUrl);
    replaceAll(url, "wss://", "https://");
    replaceAll(url, "ws://", "http://");
    replaceAll(url, "/bridge", "");
    return url + "/api/bridge/disconnect";
}

namespace text {
std::string serverReturned(unsigned status) {
    return "Error: server returned " + std::to_string(status) + ". Try from the dashboard instead.";
}
std::string sendFailed(std::string_view description) {
    return "Error: " + std::string(description);
}
}  // namespace text

}  // namespace daridu::ui
