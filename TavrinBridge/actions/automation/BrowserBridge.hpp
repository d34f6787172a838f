#pragma once
// The user's web browser: the tab in front, the tab list, the page's text, JavaScript in the
// page, clicking and filling elements, switching, closing and navigating tabs, opening a URL.
// This family reads the parameters, applies the limits and shapes the answers; the browser
// itself is reached through a WebBrowser (by script, or over the DevTools protocol).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ActionRegistry.hpp"
#include "core/Timings.hpp"
#include "platform/WebBrowser.hpp"

namespace daridu {

class BrowserBridge {
  public:
    // Page text, JavaScript sources and results: at most this many characters.
    static constexpr std::size_t kTextLimit = 50000;
    static constexpr std::size_t kTabLimit = 50;

    // Each call may take until the request's own limit (`timings.requestTimeout`).
    BrowserBridge(std::shared_ptr<WebBrowser> browser, Timings timings);

    ActionResult activeTab(const ActionParams& params);
    ActionResult openURL(const ActionParams& params);
    ActionResult pageContent(const ActionParams& params);
    ActionResult listTabs(const ActionParams& params);
    ActionResult executeJS(const ActionParams& params);
    ActionResult clickElement(const ActionParams& params);
    ActionResult typeText(const ActionParams& params);
    ActionResult switchTab(const ActionParams& params);
    ActionResult closeTab(const ActionParams& params);
    ActionResult navigate(const ActionParams& params);

    static void addActions(ActionRegistry& registry, std::shared_ptr<BrowserBridge> self);

  private:
    BrowserCall callFor(const ActionParams& params) const;
    ActionResult runJavaScript(const std::string& source, const ActionParams& params);

    std::shared_ptr<WebBrowser> browser_;
    Timings timings_;
};

namespace browser_js {
// The JavaScript of a click on the first element `selector` matches.
std::string click(std::string_view selector);
// The JavaScript that sets the value of the element `selector` matches (or of the focused
// element) to `text`.
std::string type(std::string_view text, const std::string* selector);
}  // namespace browser_js

// The lowercased scheme of `url` ("" when it has none); nothing when `url` is no URL at all.
std::optional<std::string> urlScheme(std::string_view url);

}  // namespace daridu
