#pragma once
// The user's web browser as the browser actions use it: the tab in front, the list of tabs, the
// page's text, JavaScript in the page, switching, closing and navigating tabs, and opening a
// URL. The actions keep parameters, limits and result shapes; a browser answers with what it
// found, "no window" as an empty optional, and failures as the message the action answers.
//
// Two kinds exist: the AppleScript browser (Safari or Google Chrome through the script engine,
// actions/automation/ScriptedBrowser) and the DevTools browser (a Chromium-family browser over
// its remote debugging protocol, net/DevToolsBrowser). A platform whose browser is reached by
// script has NoWebBrowser here, and the families use the script engine instead.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

// Which browser a request names: Safari unless it names Google Chrome.
enum class BrowserApp { Safari, Chrome };

struct BrowserTab {
    std::string url;
    std::string title;
};

// One request's bounds: nobody waits past `deadline`, or once `stop` is requested.
struct BrowserCall {
    std::stop_token stop;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// The fixed messages the browser actions answer when the browser itself fails.
namespace browser_message {
inline constexpr std::string_view kActiveTabFailed = "Failed to get active tab";
inline constexpr std::string_view kReadPageFailed = "Failed to read page";
inline constexpr std::string_view kListTabsFailed = "Failed to list tabs";
inline constexpr std::string_view kJavaScriptFailed = "JavaScript execution failed";
inline constexpr std::string_view kSwitchTabFailed = "Failed to switch tab";
inline constexpr std::string_view kCloseTabFailed = "Failed to close tab";
inline constexpr std::string_view kNavigateFailed = "Failed to navigate";
}  // namespace browser_message

// The longest page text read from a page, in UTF-16 units as JavaScript counts them.
inline constexpr std::size_t kPageTextLimit = 50000;

class WebBrowser : public PlatformService {
  public:
    // Each operation: an empty optional when the browser has no window; an error whose
    // description is the whole message of the action's failure.
    virtual Result<std::optional<BrowserTab>> activeTab(BrowserApp app,
                                                        const BrowserCall& call) = 0;
    // Every tab, windows in the browser's order and tabs in window order.
    virtual Result<std::vector<BrowserTab>> listTabs(BrowserApp app, const BrowserCall& call) = 0;
    // The text of the page in front, cut inside the page to kPageTextLimit UTF-16 units.
    virtual Result<std::optional<std::string>> pageText(const BrowserCall& call) = 0;
    // Runs `source` in the page in front as a script and gives its value as text. The browser
    // may cut a very long value, keeping more than `keepCharacters` characters of it.
    virtual Result<std::optional<std::string>> runJavaScript(const std::string& source,
                                                             std::size_t keepCharacters,
                                                             const BrowserCall& call) = 0;
    // Brings the `index`-th tab (1-based) of the front window forward; its status text.
    virtual Result<std::optional<std::string>> switchTab(std::int64_t index,
                                                         const BrowserCall& call) = 0;
    // Closes the tab in front; false when there is no window.
    virtual Result<bool> closeTab(const BrowserCall& call) = 0;
    // Loads `url` in the tab in front, opening a window first when there is none.
    virtual Status navigate(const std::string& url, const BrowserCall& call) = 0;
    // Opens `url` in `app`, or in the system's default browser when none is named; an error
    // only when nothing could be started (its description is the system's).
    virtual Status openUrl(const std::string& url, std::optional<BrowserApp> app) = 0;
};

// A platform whose browser is driven through the script engine.
class NoWebBrowser final : public WebBrowser {
  public:
    bool isAvailable() const override { return false; }
    Result<std::optional<BrowserTab>> activeTab(BrowserApp, const BrowserCall&) override {
        return Error{std::string(browser_message::kActiveTabFailed)};
    }
    Result<std::vector<BrowserTab>> listTabs(BrowserApp, const BrowserCall&) override {
        return Error{std::string(browser_message::kListTabsFailed)};
    }
    Result<std::optional<std::string>> pageText(const BrowserCall&) override {
        return Error{std::string(browser_message::kReadPageFailed)};
    }
    Result<std::optional<std::string>> runJavaScript(const std::string&, std::size_t,
                                                     const BrowserCall&) override {
        return Error{std::string(browser_message::kJavaScriptFailed)};
    }
    Result<std::optional<std::string>> switchTab(std::int64_t, const BrowserCall&) override {
        return Error{std::string(browser_message::kSwitchTabFailed)};
    }
    Result<bool> closeTab(const BrowserCall&) override {
        return Error{std::string(browser_message::kCloseTabFailed)};
    }
    Status navigate(const std::string&, const BrowserCall&) override {
        return Error{std::string(browser_message::kNavigateFailed)};
    }
    Status openUrl(const std::string&, std::optional<BrowserApp>) override {
        return Error{"no browser"};
    }
};

}  // namespace daridu
