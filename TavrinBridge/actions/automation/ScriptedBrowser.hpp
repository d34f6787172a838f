#pragma once
// The browser through the script engine: Safari, or Google Chrome where a request names it, with
// the scripts' own texts. Each script runs for its text; "NO_WINDOW" from a script means the
// browser has no window.

#include <memory>
#include <string>
#include <string_view>

#include "actions/automation/ScriptRunner.hpp"
#include "platform/AppLauncher.hpp"
#include "platform/WebBrowser.hpp"

namespace daridu {

class ScriptedBrowser final : public WebBrowser {
  public:
    ScriptedBrowser(std::shared_ptr<ScriptRunner> scripts, std::shared_ptr<AppLauncher> launcher);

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

  private:
    std::shared_ptr<ScriptRunner> scripts_;
    std::shared_ptr<AppLauncher> launcher_;
};

namespace browser_script {
// The script texts, exactly as they are run.
std::string activeTab(BrowserApp app);
std::string listTabs(BrowserApp app);
std::string pageText();
std::string runJavaScript(std::string_view source);
std::string switchTab(std::int64_t index);
std::string closeTab();
std::string navigate(std::string_view url);

// `source` for a double-quoted AppleScript string: backslashes doubled, then double quotes,
// line feeds, carriage returns and tabs written as \", \n, \r and \t.
std::string escapeJavaScriptForScript(std::string_view source);
// "url|||title" into its two pieces (further pieces ignored, missing ones empty).
BrowserTab splitTab(std::string_view line);
// One tab per non-empty line.
std::vector<BrowserTab> splitTabList(std::string_view text);
}  // namespace browser_script

}  // namespace daridu
