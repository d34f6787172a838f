#include "actions/automation/ScriptedBrowser.hpp"

namespace daridu {
namespace {

constexpr std::string_view kNoWindow = "NO_WINDOW";
constexpr std::string_view kFieldSeparator = "|||";

std::string_view appName(BrowserApp app) {
    return app == BrowserApp::Chrome ? "Google Chrome" : "Safari";
}

// A script's text, with "NO_WINDOW" as no window.
Result<std::optional<std::string>> windowText(Result<std::string> text) {
    if (!text) return text.error();
    if (*text == kNoWindow) return std::optional<std::string>();
    return std::optional<std::string>(std::move(*text));
}

}  // namespace

namespace browser_script {

std::string activeTab(BrowserApp app) {
    if (app == BrowserApp::Chrome)
        return "tell application \"Google Chrome\"\n"
               "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
               "    set tabTitle to title of active tab of front window\n"
               "    set tabURL to URL of active tab of front window\n"
               "    return tabURL & \"|||\" & tabTitle\n"
               "end tell";
    return "tell application \"Safari\"\n"
           "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
           "    set tabURL to URL of current tab of front window\n"
           "    set tabTitle to name of current tab of front window\n"
           "    return tabURL & \"|||\" & tabTitle\n"
           "end tell";
}

std::string listTabs(BrowserApp app) {
    const std::string_view titleProperty = app == BrowserApp::Chrome ? "title" : "name";
    return "tell application \"" + std::string(appName(app)) +
           "\"\n"
           "    set tabList to {}\n"
           "    repeat with w in windows\n"
           "        repeat with t in tabs of w\n"
           "            set end of tabList to (URL of t) & \"|||\" & (" +
           std::string(titleProperty) +
           " of t)\n"
           "        end repeat\n"
           "    end repeat\n"
           "    set AppleScript's text item delimiters to \"\\n\"\n"
           "    return tabList as text\n"
           "end tell";
}

std::string pageText() {
    return "tell application \"Safari\"\n"
           "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
           "    set pageSource to do JavaScript \"document.body.innerText.substring(0, 50000)\" "
           "in current tab of front window\n"
           "    return pageSource\n"
           "end tell";
}

std::string runJavaScript(std::string_view source) {
    return "tell application \"Safari\"\n"
           "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
           "    set jsResult to do JavaScript \"" +
           escapeJavaScriptForScript(source) +
           "\" in current tab of front window\n"
           "    return jsResult as text\n"
           "end tell";
}

std::string switchTab(std::int64_t index) {
    const std::string n = std::to_string(index);
    return "tell application \"Safari\"\n"
           "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
           "    set current tab of front window to tab " +
           n +
           " of front window\n"
           "    return \"switched to tab " +
           n +
           "\"\n"
           "end tell";
}

std::string closeTab() {
    return "tell application \"Safari\"\n"
           "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
           "    close current tab of front window\n"
           "    return \"closed\"\n"
           "end tell";
}

std::string navigate(std::string_view url) {
    return "tell application \"Safari\"\n"
           "    if (count of windows) = 0 then make new document\n"
           "    set URL of current tab of front window to \"" +
           escapeAppleScriptString(url) +
           "\"\n"
           "    return \"navigated\"\n"
           "end tell";
}

std::string escapeJavaScriptForScript(std::string_view source) {
    std::string escaped;
    escaped.reserve(source.size() + source.size() / 8);
    for (const char c : source) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '"':
                escaped += "\\\"";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                escaped.push_back(c);
        }
    }
    return escaped;
}

BrowserTab splitTab(std::string_view line) {
    BrowserTab tab;
    const auto first = line.find(kFieldSeparator);
    tab.url = std::string(line.substr(0, first));
    if (first == std::string_view::npos) return tab;
    const auto rest = line.substr(first + kFieldSeparator.size());
    tab.title = std::string(rest.substr(0, rest.find(kFieldSeparator)));
    return tab;
}

std::vector<BrowserTab> splitTabList(std::string_view text) {
    std::vector<BrowserTab> tabs;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        if (!line.empty()) tabs.push_back(splitTab(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return tabs;
}

}  // namespace browser_script

ScriptedBrowser::ScriptedBrowser(std::shared_ptr<ScriptRunner> scripts,
                                 std::shared_ptr<AppLauncher> launcher)
    : scripts_(std::move(scripts)), launcher_(std::move(launcher)) {}

Result<std::optional<BrowserTab>> ScriptedBrowser::activeTab(BrowserApp app, const BrowserCall&) {
    auto text = windowText(scripts_->runAppleScriptText(browser_script::activeTab(app),
                                                        browser_message::kActiveTabFailed));
    if (!text) return text.error();
    if (!*text) return std::optional<BrowserTab>();
    return std::optional<BrowserTab>(browser_script::splitTab(**text));
}

Result<std::vector<BrowserTab>> ScriptedBrowser::listTabs(BrowserApp app, const BrowserCall&) {
    auto text = scripts_->runAppleScriptText(browser_script::listTabs(app),
                                             browser_message::kListTabsFailed);
    if (!text) return text.error();
    return browser_script::splitTabList(*text);
}

Result<std::optional<std::string>> ScriptedBrowser::pageText(const BrowserCall&) {
    return windowText(
        scripts_->runAppleScriptText(browser_script::pageText(), browser_message::kReadPageFailed));
}

Result<std::optional<std::string>> ScriptedBrowser::runJavaScript(const std::string& source,
                                                                  std::size_t, const BrowserCall&) {
    return windowText(scripts_->runAppleScriptText(browser_script::runJavaScript(source),
                                                   browser_message::kJavaScriptFailed));
}

Result<std::optional<std::string>> ScriptedBrowser::switchTab(std::int64_t index,
                                                              const BrowserCall&) {
    return windowText(scripts_->runAppleScriptText(browser_script::switchTab(index),
                                                   browser_message::kSwitchTabFailed));
}

Result<bool> ScriptedBrowser::closeTab(const BrowserCall&) {
    auto text = windowText(
        scripts_->runAppleScriptText(browser_script::closeTab(), browser_message::kCloseTabFailed));
    if (!text) return text.error();
    return text->has_value();
}

Status ScriptedBrowser::navigate(const std::string& url, const BrowserCall&) {
    auto text = scripts_->runAppleScriptText(browser_script::navigate(url),
                                             browser_message::kNavigateFailed);
    if (!text) return text.error();
    return {};
}

Status ScriptedBrowser::openUrl(const std::string& url, std::optional<BrowserApp> app) {
    auto opened = launcher_->openUrl(url, app ? std::string(appName(*app)) : std::string());
    if (!opened) return opened.error();
    return {};  // the launcher's exit status is not examined
}

}  // namespace daridu
