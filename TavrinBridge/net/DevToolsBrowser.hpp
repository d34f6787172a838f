#pragma once
// A Chromium-family browser (Chromium, Google Chrome) driven over its DevTools protocol at the
// browser-level endpoint on this computer: the Target domain lists, activates and closes the
// tabs (pages); page text and JavaScript run in a tab through a flattened session with
// Runtime.evaluate, the value converted to text inside the page. The tab in front is the page
// that is visible and has the focus.
//
// The browser is found through the DevToolsActivePort file in one of the given profile folders:
// a profile the person starts for the assistant ("--remote-debugging-port=0
// --user-data-dir=<folder>"), or their own browser's profile where they turned remote debugging
// on. Only the loopback address is ever contacted.

#include <memory>
#include <string>
#include <vector>

#include "platform/AppLauncher.hpp"
#include "platform/WebBrowser.hpp"

namespace daridu {

class DevToolsBrowser final : public WebBrowser {
  public:
    struct Options {
        // Searched in order; the first with a DevToolsActivePort file that answers is used.
        std::vector<std::string> profileFolders;
        // Opens URLs (the default browser, or a named one).
        std::shared_ptr<AppLauncher> launcher;
        // The application names tried, in order, when a request names Google Chrome.
        std::vector<std::string> chromiumNames = {"Google Chrome", "Chromium"};
    };

    explicit DevToolsBrowser(Options options);

    Result<std::optional<BrowserTab>> activeTab(BrowserApp app, const BrowserCall& call) override;
    Result<std::vector<BrowserTab>> listTabs(BrowserApp app, const BrowserCall& call) override;
    Result<std::optional<std::string>> pageText(const BrowserCall& call) override;
    Result<std::optional<std::string>> runJavaScript(const std::string& source,
                                                     std::size_t keepCharacters,
                                                     const BrowserCall& call) override;
    Result<std::optional<std::string>> switchTab(std::int64_t index,
                                                 const BrowserCall& call) override;
    Result<bool> closeTab(const BrowserCall& call) override;
    Status navigate(const std::string& url, const BrowserCall& call) override;
    Status openUrl(const std::string& url, std::optional<BrowserApp> app) override;

    // The profile folder of the browser the agent's user starts for the assistant, and the
    // profiles of the person's own Chromium and Chrome (those answer only once remote
    // debugging is turned on in the browser).
    static std::vector<std::string> defaultProfileFolders();

  private:
    Options options_;
};

namespace devtools_js {
// The expression that runs `source` as a global script and gives its completion value as text
// ("" for undefined and null), cut in the page after `keepCharacters` + 1 characters.
std::string evaluateAsText(const std::string& source, std::size_t keepCharacters);
}  // namespace devtools_js

}  // namespace daridu
