#include "actions/automation/BrowserBridge.hpp"

#include <algorithm>

#include "base/Text.hpp"

namespace daridu {
namespace {

constexpr std::string_view kNoBrowserWindow = "No browser window open";
constexpr std::string_view kNoSafariWindow = "No Safari window open";

// The browser a request names, and the name its answer echoes.
struct BrowserChoice {
    BrowserApp app = BrowserApp::Safari;
    std::string name = "safari";
    bool given = false;
};

BrowserChoice chooseBrowser(const ActionParams& params) {
    BrowserChoice choice;
    if (const std::string* browser = params.string("browser")) {
        choice.name = lowercased(*browser);
        choice.given = true;
        if (choice.name == "chrome" || choice.name == "google chrome")
            choice.app = BrowserApp::Chrome;
    }
    return choice;
}

DynamicValue tabValue(const BrowserTab& tab) {
    return DynamicMap{{"url", tab.url}, {"title", tab.title}};
}

// The first `count` characters of `text`.
std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count && end < text.size(); ++i)
        end += firstCharacterLength(text.substr(end));
    return std::string(text.substr(0, end));
}

// Replaces each character of `from` found in `text` by a backslash and that character, except
// a line feed, which becomes backslash and "n" when `lineFeeds` is set.
std::string escapeForSingleQuotes(std::string_view text, std::string_view from, bool lineFeeds) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (lineFeeds && c == '\n') {
            escaped += "\\n";
        } else {
            if (from.find(c) != std::string_view::npos) escaped.push_back('\\');
            escaped.push_back(c);
        }
    }
    return escaped;
}

bool isSchemeStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c) {
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

namespace browser_js {

std::string click(std::string_view selector) {
    return "document.querySelector('" + escapeForSingleQuotes(selector, "\\\"'", false) +
           "')?.click(); 'clicked'";
}

std::string type(std::string_view text, const std::string* selector) {
    const std::string value = escapeForSingleQuotes(text, "\\'", true);
    if (selector)
        return "var el = document.querySelector('" +
               escapeForSingleQuotes(*selector, "\\'", false) +
               "');\n"
               "if (el) { el.focus(); el.value = '" +
               value +
               "'; el.dispatchEvent(new Event('input', {bubbles:true})); 'typed'; }\n"
               "else { 'element not found'; }";
    return "var el = document.activeElement;\n"
           "if (el) { el.value = '" +
           value +
           "'; el.dispatchEvent(new Event('input', {bubbles:true})); 'typed'; }\n"
           "else { 'no active element'; }";
}

}  // namespace browser_js

std::optional<std::string> urlScheme(std::string_view url) {
    // Not a URL: empty text, or text holding spaces, control characters or a percent sign that
    // starts no escape. Quotes, backslashes and text beyond ASCII are kept: the browser
    // receives the address as it was given.
    if (url.empty()) return std::nullopt;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c <= ' ' || c == 0x7f) return std::nullopt;
        if (c == '%' && (i + 2 >= url.size() || !isHexDigit(url[i + 1]) || !isHexDigit(url[i + 2])))
            return std::nullopt;
    }
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isSchemeStart(url[0])) return "";
    const auto scheme = url.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter)) return "";
    return lowercased(scheme);
}

BrowserBridge::BrowserBridge(std::shared_ptr<WebBrowser> browser, Timings timings)
    : browser_(std::move(browser)), timings_(timings) {}

BrowserCall BrowserBridge::callFor(const ActionParams& params) const {
    return BrowserCall{params.stopToken(),
                       std::chrono::steady_clock::now() + timings_.requestTimeout};
}

ActionResult BrowserBridge::activeTab(const ActionParams& params) {
    const BrowserChoice choice = chooseBrowser(params);
    auto tab = browser_->activeTab(choice.app, callFor(params));
    if (!tab) return errorResult(tab.error().description);
    if (!*tab) return errorResult(std::string(kNoBrowserWindow));
    return DynamicMap{{"url", (*tab)->url}, {"title", (*tab)->title}, {"browser", choice.name}};
}

ActionResult BrowserBridge::openURL(const ActionParams& params) {
    const std::string* url = params.string("url");
    const auto scheme = url ? urlScheme(*url) : std::nullopt;
    if (!scheme) return errorResult("Valid url required");
    if (*scheme != "http" && *scheme != "https") return errorResult("Only http/https URLs allowed");
    const BrowserChoice choice = chooseBrowser(params);
    std::optional<BrowserApp> app;
    if (choice.app == BrowserApp::Chrome)
        app = BrowserApp::Chrome;
    else if (choice.given && choice.name == "safari")
        app = BrowserApp::Safari;
    if (auto opened = browser_->openUrl(*url, app); !opened)
        return errorResult("Failed to open URL: " + opened.error().description);
    return DynamicMap{{"status", "opened"}, {"url", *url}};
}

ActionResult BrowserBridge::pageContent(const ActionParams& params) {
    auto text = browser_->pageText(callFor(params));
    if (!text) return errorResult(text.error().description);
    if (!*text) return errorResult(std::string(kNoSafariWindow));
    const auto length = characterCount(**text);
    return DynamicMap{{"content", std::move(**text)},
                      {"length", static_cast<std::int64_t>(length)},
                      {"truncated", length >= kTextLimit}};
}

ActionResult BrowserBridge::listTabs(const ActionParams& params) {
    const BrowserChoice choice = chooseBrowser(params);
    auto tabs = browser_->listTabs(choice.app, callFor(params));
    if (!tabs) return errorResult(tabs.error().description);
    DynamicArray list;
    const auto count = std::min(tabs->size(), kTabLimit);
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) list.push_back(tabValue((*tabs)[i]));
    return DynamicMap{{"tabs", std::move(list)},
                      {"count", static_cast<std::int64_t>(count)},
                      {"browser", choice.name}};
}

ActionResult BrowserBridge::runJavaScript(const std::string& source, const ActionParams& params) {
    if (characterCount(source) >= kTextLimit) return errorResult("JavaScript too long (max 50KB)");
    auto text = browser_->runJavaScript(source, kTextLimit, callFor(params));
    if (!text) return errorResult(text.error().description);
    if (!*text) return errorResult(std::string(kNoSafariWindow));
    const bool truncated = characterCount(**text) > kTextLimit;
    std::string result = truncated ? firstCharacters(**text, kTextLimit) : std::move(**text);
    return DynamicMap{{"result", std::move(result)}, {"truncated", truncated}};
}

ActionResult BrowserBridge::executeJS(const ActionParams& params) {
    const std::string* source = params.string("javascript");
    if (!source) return errorResult("javascript code required");
    return runJavaScript(*source, params);
}

ActionResult BrowserBridge::clickElement(const ActionParams& params) {
    const std::string* selector = params.string("selector");
    if (!selector) return errorResult("CSS selector required");
    return runJavaScript(browser_js::click(*selector), params);
}

ActionResult BrowserBridge::typeText(const ActionParams& params) {
    const std::string* text = params.string("text");
    if (!text) return errorResult("text required");
    return runJavaScript(browser_js::type(*text, params.string("selector")), params);
}

ActionResult BrowserBridge::switchTab(const ActionParams& params) {
    const auto index = params.integer("index");
    if (!index) return errorResult("tab index required (1-based)");
    auto status = browser_->switchTab(*index, callFor(params));
    if (!status) return errorResult(status.error().description);
    if (!*status) return errorResult(std::string(kNoSafariWindow));
    return DynamicMap{{"status", (*status)->empty() ? std::string("switched") : **status}};
}

ActionResult BrowserBridge::closeTab(const ActionParams& params) {
    auto closed = browser_->closeTab(callFor(params));
    if (!closed) return errorResult(closed.error().description);
    if (!*closed) return errorResult(std::string(kNoSafariWindow));
    return DynamicMap{{"status", "closed"}};
}

ActionResult BrowserBridge::navigate(const ActionParams& params) {
    const std::string* url = params.string("url");
    if (!url) return errorResult("url required");
    const auto scheme = urlScheme(*url);
    if (!scheme || (*scheme != "http" && *scheme != "https"))
        return errorResult("Only http/https URLs allowed");
    if (auto done = browser_->navigate(*url, callFor(params)); !done)
        return errorResult(done.error().description);
    return DynamicMap{{"status", "navigated"}, {"url", *url}};
}

void BrowserBridge::addActions(ActionRegistry& registry, std::shared_ptr<BrowserBridge> self) {
    registry.add(ActionId::BrowserActiveTab, &BrowserBridge::activeTab, self);
    registry.add(ActionId::BrowserOpenUrl, &BrowserBridge::openURL, self);
    registry.add(ActionId::BrowserPageContent, &BrowserBridge::pageContent, self);
    registry.add(ActionId::BrowserListTabs, &BrowserBridge::listTabs, self);
    registry.add(ActionId::BrowserExecuteJs, &BrowserBridge::executeJS, self);
    registry.add(ActionId::BrowserClick, &BrowserBridge::clickElement, self);
    registry.add(ActionId::BrowserType, &BrowserBridge::typeText, self);
    registry.add(ActionId::BrowserSwitchTab, &BrowserBridge::switchTab, self);
    registry.add(ActionId::BrowserCloseTab, &BrowserBridge::closeTab, self);
    registry.add(ActionId::BrowserNavigate, &BrowserBridge::navigate, self);
}

}  // namespace daridu
