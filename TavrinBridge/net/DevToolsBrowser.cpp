/*
 * Drives a Chromium-family browser over its DevTools protocol to report, list, read, script,
 * switch, close and open tabs. Most calls first attach: each profile folder's port file is read in
 * turn, and the first browser whose Target.getTargets answers is kept with its page targets in the
 * browser's order. Calls that need one tab then pick the front page by evaluating visibility,
 * focus and title in each page. A flattened session is attached to a page only when first needed.
 * Errors become the call's own fallback message, and a connection that has given up ends the
 * search instead of moving on.
 */
#include "net/DevToolsBrowser.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/Json.hpp"
#include "base/Log.hpp"
#include "net/DevToolsConnection.hpp"

namespace daridu {
namespace {

namespace message = browser_message;

// A page target as listed by Target.getTargets; session stays empty until evaluateText attaches,
// and a copy taken afterwards carries the session set by then.
struct Page {
    std::string targetId;
    BrowserTab tab;
    std::string session;  // of this connection's attachment, once attached
};

// An open connection to a browser that answered, with its pages in the browser's order.
struct Attached {
    std::unique_ptr<DevToolsConnection> connection;
    std::vector<Page> pages;
};

// Null when the key is missing or its value is not a string, so callers test both at once.
const std::string* stringField(const DynamicMap& map, std::string_view key) {
    const DynamicValue* value = map.find(key);
    return value ? value->asString() : nullptr;
}

// Only targets of type page that have a targetId are kept, and a missing url or title becomes
// empty. A reply without a targetInfos array gives no pages rather than an error.
Result<std::vector<Page>> pagesOf(DevToolsConnection& connection) {
    auto targets = connection.call("Target.getTargets");
    if (!targets) return targets.error();
    std::vector<Page> pages;
    const DynamicValue* infos = targets->find("targetInfos");
    if (!infos || !infos->asArray()) return pages;
    for (const auto& info : *infos->asArray()) {
        const DynamicMap* target = info.asMap();
        if (!target) continue;
        const std::string* type = stringField(*target, "type");
        const std::string* id = stringField(*target, "targetId");
        if (!type || *type != "page" || !id) continue;
        const std::string* url = stringField(*target, "url");
        const std::string* title = stringField(*target, "title");
        pages.push_back({*id, {url ? *url : "", title ? *title : ""}});
    }
    return pages;
}

// Suggests the first folder searched as the profile, or a placeholder when no folders are
// configured.
void logHowToStart(const std::vector<std::string>& folders) {
    logLine(
        "Browser: no Chromium-family browser with remote debugging answers. Start one for "
        "the assistant with: chromium --remote-debugging-port=0 --user-data-dir=" +
        (folders.empty() ? std::string("<profile folder>") : folders.front()) +
        " (or turn on remote debugging in your own Chrome)");
}

// The first browser of `folders` that answers; nothing when none runs (logged with how to
// start one); an error when one answered and then failed.
Result<std::optional<Attached>> attach(const std::vector<std::string>& folders,
                                       const BrowserCall& call) {
    for (const auto& folder : folders) {
        auto endpoint = readDevToolsActivePort(folder);
        if (!endpoint) continue;
        auto connection = std::make_unique<DevToolsConnection>(*endpoint, call);
        auto pages = pagesOf(*connection);
        // When the connection reports it has given up, the search stops with that error instead of
        // trying the next folder.
        if (!pages) {
            if (connection->givenUp()) return pages.error();
            continue;  // a port file left behind by a browser that has ended
        }
        return std::optional<Attached>(Attached{std::move(connection), std::move(*pages)});
    }
    logHowToStart(folders);
    return std::optional<Attached>();
}

// 0 means no deadline, so no timeout is sent. Otherwise the result is at least 1: a deadline 250
// ms away gives 250, one passed 40 ms ago gives 1 rather than a negative or a 0 that would read as
// none.
std::int64_t remainingMilliseconds(const BrowserCall& call) {
    if (call.deadline == std::chrono::steady_clock::time_point::max()) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        call.deadline - std::chrono::steady_clock::now());
    return std::max<std::int64_t>(left.count(), 1);
}

// The session of a flattened attachment to `page`.
Result<std::string> sessionFor(DevToolsConnection& connection, const Page& page) {
    // flatten makes the returned sessionId usable on this same connection's later calls.
    auto attached = connection.call("Target.attachToTarget",
                                    DynamicMap{{"targetId", page.targetId}, {"flatten", true}});
    if (!attached) return attached.error();
    const std::string* session = stringField(*attached, "sessionId");
    if (!session) return Error{"no session"};
    return *session;
}

// `expression` evaluated in `page` as a text; an error with the page's exception, else
// `fallback`. The evaluation ends in the page once the call's time is up, so a script that
// never returns does not keep running after nobody waits for it.
Result<std::string> evaluateText(DevToolsConnection& connection, Page& page,
                                 const std::string& expression, const BrowserCall& call,
                                 std::string_view fallback) {
    // The session is cached in the Page, so later evaluations in the same page reuse it; an attach
    // failure is logged and gives the fallback.
    if (page.session.empty()) {
        auto attached = sessionFor(connection, page);
        if (!attached) {
            logLine("Browser: attaching to a tab failed: " + attached.error().description);
            return Error{std::string(fallback)};
        }
        page.session = std::move(*attached);
    }
    const std::string* session = &page.session;
    DynamicMap params{{"expression", expression}, {"returnByValue", true}};
    if (const auto ms = remainingMilliseconds(call)) params.set("timeout", ms);
    auto evaluated = connection.call("Runtime.evaluate", std::move(params), *session);
    if (!evaluated) {
        logLine("Browser: evaluating in a tab failed: " + evaluated.error().description);
        // Only when the connection has given up is the script still running in that session asked
        // to stop.
        if (connection.givenUp()) connection.send("Runtime.terminateExecution", {}, *session);
        return Error{std::string(fallback)};
    }
    // A thrown exception's description becomes the error; an empty or missing one gives the
    // fallback.
    if (const DynamicValue* details = evaluated->find("exceptionDetails")) {
        const DynamicMap* map = details->asMap();
        const DynamicValue* exception = map ? map->find("exception") : nullptr;
        const DynamicMap* thrown = exception ? exception->asMap() : nullptr;
        const std::string* description = thrown ? stringField(*thrown, "description") : nullptr;
        if (description && !description->empty()) return Error{*description};
        return Error{std::string(fallback)};
    }
    // With returnByValue the value itself comes back; a missing or non-string value reads as an
    // empty text.
    const DynamicValue* result = evaluated->find("result");
    const DynamicMap* remote = result ? result->asMap() : nullptr;
    const std::string* text = remote ? stringField(*remote, "value") : nullptr;
    return text ? *text : std::string();
}

// The page that is visible and has the focus; else the first visible one; else the first. Its
// title is the document's own (the target's may still be an earlier one). With one page and no
// title wanted, that page without asking it.
Result<std::optional<Page>> frontPage(Attached& browser, const BrowserCall& call,
                                      bool wantTitle = false) {
    // One page and no title wanted: that page without any evaluation, with the target's title.
    if (browser.pages.empty()) return std::optional<Page>();
    if (browser.pages.size() == 1 && !wantTitle) return std::optional<Page>(browser.pages.front());
    std::optional<Page> visible;
    for (auto& page : browser.pages) {
        // One evaluation per page gives visibility, focus and title, e.g. "visible:true:Inbox"; a
        // page that fails is skipped unless the connection has given up.
        auto state = evaluateText(*browser.connection, page,
                                  "document.visibilityState + ':' + document.hasFocus() + ':' + "
                                  "document.title",
                                  call, "unreadable");
        if (!state) {
            if (browser.connection->givenUp()) return state.error();
            continue;
        }
        Page found = page;
        // The title starts after the second colon, so colons inside it survive: "hidden:false:a:b"
        // gives "a:b".
        const auto titleAt = state->find(':', state->find(':') + 1);
        if (titleAt != std::string::npos) found.tab.title = state->substr(titleAt + 1);
        // The first visible, focused page wins at once; otherwise the first visible one, and with
        // none visible the first page with its target title.
        if (state->starts_with("visible:true:")) return std::optional<Page>(std::move(found));
        if (!visible && state->starts_with("visible:")) visible = std::move(found);
    }
    return std::optional<Page>(visible ? *visible : browser.pages.front());
}

// Attaches and finds the page in front: nothing when no browser runs or it has no page; an
// error `fallback` when the browser failed on the way.
Result<std::optional<std::pair<Attached, Page>>> front(const std::vector<std::string>& folders,
                                                       const BrowserCall& call,
                                                       std::string_view fallback,
                                                       bool wantTitle = false) {
    using Found = std::optional<std::pair<Attached, Page>>;
    auto browser = attach(folders, call);
    // Any error from attaching or from finding the page is replaced by fallback.
    if (!browser) return Error{std::string(fallback)};
    if (!*browser) return Found();
    auto page = frontPage(**browser, call, wantTitle);
    if (!page) return Error{std::string(fallback)};
    if (!*page) return Found();
    // The connection moves out with the page, so the caller goes on using the session attached
    // while picking it.
    return Found(std::pair<Attached, Page>{std::move(**browser), std::move(**page)});
}

// Quotes the text as a JSON string so it reaches eval as a string literal; an encoding failure
// gives an empty literal.
std::string jsonString(const std::string& text) {
    return encodeJson(DynamicValue(text)).value_or("\"\"");
}

}  // namespace

namespace devtools_js {

std::string evaluateAsText(const std::string& source, std::size_t keepCharacters) {
    // With keepCharacters 100, keep is 101: a value of at most 101 UTF-16 units returns whole, a
    // longer one is cut after 101 grapheme clusters.
    const std::string keep = std::to_string(keepCharacters + 1);
    // Indirect eval runs the source as a global script, giving its completion value. A text
    // longer than `keep` UTF-16 units is cut after `keep` characters (grapheme clusters), so a
    // huge value never leaves the page whole.
    return "(() => { let v = (0, eval)(" + jsonString(source) +
           "); v = (v === undefined || v === null) ? '' : String(v); if (v.length > " + keep +
           ") { let n = 0, end = 0; for (const g of new Intl.Segmenter().segment(v)) { if (++n > " +
           keep +
           ") break; end = g.index + g.segment.length; } v = v.slice(0, end); } return v; "
           "})()";
}

}  // namespace devtools_js

DevToolsBrowser::DevToolsBrowser(Options options) : options_(std::move(options)) {}

// Empty XDG variables count as unset; with HOME unset too, paths start at the root, e.g.
// "/.config/chromium". The assistant's own profile is searched first.
std::vector<std::string> DevToolsBrowser::defaultProfileFolders() {
    const char* home = std::getenv("HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string homeDir = home ? home : "";
    const std::string configDir = config && *config ? config : homeDir + "/.config";
    const std::string dataDir = data && *data ? data : homeDir + "/.local/share";
    return {dataDir + "/tavrin-daridu/browser-profile", configDir + "/chromium",
            configDir + "/google-chrome"};
}

Result<std::optional<BrowserTab>> DevToolsBrowser::activeTab(BrowserApp, const BrowserCall& call) {
    // wantTitle is true, so even a single tab is asked for its document's title.
    auto found = front(options_.profileFolders, call, message::kActiveTabFailed, true);
    if (!found) return found.error();
    if (!*found) return std::optional<BrowserTab>();
    return std::optional<BrowserTab>((*found)->second.tab);
}

// Tabs come in the browser's order with the targets' titles; no browser gives an empty list, not
// an error.
Result<std::vector<BrowserTab>> DevToolsBrowser::listTabs(BrowserApp, const BrowserCall& call) {
    auto browser = attach(options_.profileFolders, call);
    if (!browser) return Error{std::string(message::kListTabsFailed)};
    std::vector<BrowserTab> tabs;
    if (!*browser) return tabs;
    tabs.reserve((*browser)->pages.size());
    for (auto& page : (*browser)->pages) tabs.push_back(std::move(page.tab));
    return tabs;
}

Result<std::optional<std::string>> DevToolsBrowser::pageText(const BrowserCall& call) {
    auto found = front(options_.profileFolders, call, message::kReadPageFailed);
    if (!found) return found.error();
    if (!*found) return std::optional<std::string>();
    auto& [browser, page] = **found;
    // innerText is cut in the page to kPageTextLimit UTF-16 units before it is sent.
    auto text = evaluateText(
        *browser.connection, page,
        "String(document.body.innerText.substring(0, " + std::to_string(kPageTextLimit) + "))",
        call, message::kReadPageFailed);
    if (!text) return text.error();
    return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::string>> DevToolsBrowser::runJavaScript(const std::string& source,
                                                                  std::size_t keepCharacters,
                                                                  const BrowserCall& call) {
    auto found = front(options_.profileFolders, call, message::kJavaScriptFailed);
    if (!found) return found.error();
    if (!*found) return std::optional<std::string>();
    auto& [browser, page] = **found;
    auto text =
        evaluateText(*browser.connection, page, devtools_js::evaluateAsText(source, keepCharacters),
                     call, message::kJavaScriptFailed);
    if (!text) return text.error();
    return std::optional<std::string>(std::move(*text));
}

Result<std::optional<std::string>> DevToolsBrowser::switchTab(std::int64_t index,
                                                              const BrowserCall& call) {
    auto browser = attach(options_.profileFolders, call);
    if (!browser) return Error{std::string(message::kSwitchTabFailed)};
    if (!*browser || (*browser)->pages.empty()) return std::optional<std::string>();
    auto& pages = (*browser)->pages;
    // index is 1-based in the browser's order: with 3 pages, 3 activates pages[2] and 4 is an
    // error; no browser or no page gives nothing.
    if (index < 1 || static_cast<std::uint64_t>(index) > pages.size())
        return Error{std::string(message::kSwitchTabFailed)};
    auto activated = (*browser)->connection->call(
        "Target.activateTarget",
        DynamicMap{{"targetId", pages[static_cast<std::size_t>(index - 1)].targetId}});
    if (!activated) return Error{std::string(message::kSwitchTabFailed)};
    return std::optional<std::string>("switched to tab " + std::to_string(index));
}

Result<bool> DevToolsBrowser::closeTab(const BrowserCall& call) {
    auto found = front(options_.profileFolders, call, message::kCloseTabFailed);
    if (!found) return found.error();
    if (!*found) return false;
    auto& [browser, page] = **found;
    auto& connection = *browser.connection;
    // The tab list changes only once the browser reports the target destroyed.
    if (!connection.call("Target.setDiscoverTargets", DynamicMap{{"discover", true}}))
        return Error{std::string(message::kCloseTabFailed)};
    // Discovery is switched on before the close, so the destroyed event waited for below cannot be
    // missed.
    if (!connection.call("Target.closeTarget", DynamicMap{{"targetId", page.targetId}}))
        return Error{std::string(message::kCloseTabFailed)};
    if (!connection.waitForEvent("Target.targetDestroyed", "targetId", page.targetId))
        return Error{std::string(message::kCloseTabFailed)};
    return true;
}

Status DevToolsBrowser::navigate(const std::string& url, const BrowserCall& call) {
    // Unlike the other calls, finding no browser is an error here; with no page a new tab opens at
    // the address.
    auto browser = attach(options_.profileFolders, call);
    if (!browser || !*browser) return Error{std::string(message::kNavigateFailed)};
    auto page = frontPage(**browser, call);
    if (!page) return Error{std::string(message::kNavigateFailed)};
    auto& connection = *(*browser)->connection;
    if (!*page) {
        // No tab: a new one opens at the address.
        if (!connection.call("Target.createTarget", DynamicMap{{"url", url}}))
            return Error{std::string(message::kNavigateFailed)};
        return {};
    }
    // A new attachment is made here even when frontPage already attached to this page.
    auto session = sessionFor(connection, **page);
    if (!session || !connection.call("Page.navigate", DynamicMap{{"url", url}}, *session))
        return Error{std::string(message::kNavigateFailed)};
    return {};
}

Status DevToolsBrowser::openUrl(const std::string& url, std::optional<BrowserApp> app) {
    if (app == BrowserApp::Chrome) {
        // Each Chromium name is tried in order: a launcher error stops at once, 0 means it opened,
        // anything else moves to the next name, and after all of them the default browser is used.
        for (const auto& name : options_.chromiumNames) {
            auto opened = options_.launcher->openUrl(url, name);
            if (!opened) return opened.error();
            if (*opened == 0) return {};
        }
    }
    // Safari, or no Chromium-family browser installed: the default browser.
    auto opened = options_.launcher->openUrl(url, "");
    if (!opened) return opened.error();
    return {};
}

}  // namespace daridu
