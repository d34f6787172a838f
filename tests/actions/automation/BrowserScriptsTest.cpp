// The browser family's scripts, byte for byte, and what it makes of their answers.

#include <gtest/gtest.h>

#include "actions/automation/BrowserFixture.hpp"

namespace daridu::test {
namespace {

using D = AppleEventDescriptor;

// Every quoting character a value can hold: quotes of both kinds, backslash, line feed,
// carriage return, tab and text beyond ASCII.
const std::string kAwkward = "a'b\"c\\d\ne\rf\tg é 😀";

// One row of the exact-script table: the name becomes the gtest case name, the operation is called
// on a fresh bridge with the params, and the expected text must be the one and only script source
// the engine records.
struct ScriptCase {
    const char* name;
    BrowserOperation operation;
    ActionParams params;
    std::string expected;
};

// Takes its cases from the BrowserScript suite that follows.
class BrowserScript : public ::testing::TestWithParam<ScriptCase> {};

// Each case builds its own BrowserOn, so the engine's recorded sources hold only what this one
// call compiled.
TEST_P(BrowserScript, IsGeneratedExactly) {
    const auto& c = GetParam();
    BrowserOn on;
    // Gives the engine a plain text answer so that the call can finish. The result is discarded
    // because this suite compares only the script text.
    on.desktop.scriptEngine->answer(D::text("x"));
    (void)(*on.browser.*c.operation)(c.params);
    // A one-element vector, so the test fails if the operation compiles two scripts or none.
    EXPECT_EQ(on.desktop.scriptEngine->sources(), std::vector<std::string>{c.expected});
}

// Safari reads the current tab's URL and then its name. It answers "url|||title", or the NO_WINDOW
// sentinel when there are no windows.
const std::string kSafariActiveTab =
    "tell application \"Safari\"\n"
    "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
    "    set tabURL to URL of current tab of front window\n"
    "    set tabTitle to name of current tab of front window\n"
    "    return tabURL & \"|||\" & tabTitle\n"
    "end tell";
// Chrome reads the title of the active tab and then its URL. It answers in the same "url|||title"
// form with the same NO_WINDOW sentinel as Safari.
const std::string kChromeActiveTab =
    "tell application \"Google Chrome\"\n"
    "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
    "    set tabTitle to title of active tab of front window\n"
    "    set tabURL to URL of active tab of front window\n"
    "    return tabURL & \"|||\" & tabTitle\n"
    "end tell";

// Builds the tab-list script for one app, with the tab-name property passed in: "name" for Safari
// and "title" for Chrome. The C++ "\\n" puts a backslash-n into the AppleScript text, so the
// delimiter that joins the "url|||title" lines is a line feed.
std::string tabListScript(const std::string& app, const std::string& title) {
    return "tell application \"" + app +
           "\"\n"
           "    set tabList to {}\n"
           "    repeat with w in windows\n"
           "        repeat with t in tabs of w\n"
           "            set end of tabList to (URL of t) & \"|||\" & (" +
           title +
           " of t)\n"
           "        end repeat\n"
           "    end repeat\n"
           "    set AppleScript's text item delimiters to \"\\n\"\n"
           "    return tabList as text\n"
           "end tell";
}

// Wraps JavaScript that is already escaped inside Safari's do JavaScript string. Click example:
// the selector a[title="x'y"]\z first becomes a[title=\"x\'y\"]\\z for the JavaScript single
// quotes. Escaping the whole JavaScript for AppleScript then doubles every backslash and escapes
// each double quote, which gives a[title=\\\"x\\'y\\\"]\\\\z.
std::string jsScript(const std::string& escaped) {
    return "tell application \"Safari\"\n"
           "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
           "    set jsResult to do JavaScript \"" +
           escaped +
           "\" in current tab of front window\n"
           "    return jsResult as text\n"
           "end tell";
}

// Names fall back to Safari when the browser is unknown or not text. Chrome matches "chrome" or
// "google chrome" in any case. Typing example: kAwkward first gets backslash, single quote and
// line feed escaped for JavaScript (a\'b"c\\d\ne). The AppleScript pass then gives
// a\\'b\"c\\\\d\\ne, with CR and tab as \r and \t. Typing without a selector uses
// document.activeElement and does not call focus(). An empty selector still goes to
// querySelector(''). Navigate opens a new document instead of answering NO_WINDOW, and escapes
// only backslash and double quote in the URL.
INSTANTIATE_TEST_SUITE_P(
    Browser, BrowserScript,
    ::testing::Values(
        ScriptCase{"safari_active_tab", &BrowserBridge::activeTab, {}, kSafariActiveTab},
        ScriptCase{"unknown_browser_is_safari",
                   &BrowserBridge::activeTab,
                   {{"browser", "FIREFOX"}},
                   kSafariActiveTab},
        ScriptCase{"browser_not_text_is_safari",
                   &BrowserBridge::activeTab,
                   {{"browser", 3}},
                   kSafariActiveTab},
        ScriptCase{"chrome_active_tab",
                   &BrowserBridge::activeTab,
                   {{"browser", "chrome"}},
                   kChromeActiveTab},
        ScriptCase{"google_chrome_any_case",
                   &BrowserBridge::activeTab,
                   {{"browser", "Google CHROME"}},
                   kChromeActiveTab},
        ScriptCase{"safari_tabs", &BrowserBridge::listTabs, {}, tabListScript("Safari", "name")},
        ScriptCase{"chrome_tabs",
                   &BrowserBridge::listTabs,
                   {{"browser", "chrome"}},
                   tabListScript("Google Chrome", "title")},
        ScriptCase{"page_text",
                   &BrowserBridge::pageContent,
                   {},
                   "tell application \"Safari\"\n"
                   "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
                   "    set pageSource to do JavaScript "
                   "\"document.body.innerText.substring(0, 50000)\" in current tab of front "
                   "window\n"
                   "    return pageSource\n"
                   "end tell"},
        // Backslash first, then double quote, line feed, carriage return, tab; single quotes
        // and text beyond ASCII as they are.
        ScriptCase{"javascript_escaped",
                   &BrowserBridge::executeJS,
                   {{"javascript", kAwkward}},
                   jsScript("a'b\\\"c\\\\d\\ne\\rf\\tg é 😀")},
        ScriptCase{"javascript_plain",
                   &BrowserBridge::executeJS,
                   {{"javascript", "document.title"}},
                   jsScript("document.title")},
        // The selector for single quotes (backslash, double quote, single quote), then the
        // whole JavaScript for the script.
        ScriptCase{"click",
                   &BrowserBridge::clickElement,
                   {{"selector", "a[title=\"x'y\"]\\z"}},
                   jsScript("document.querySelector('a[title=\\\\\\\"x\\\\'y\\\\\\\"]\\\\\\\\z')?"
                            ".click(); 'clicked'")},
        // The text: backslash, single quote, line feed (double quotes and carriage returns as
        // they are); the selector: backslash and single quote only.
        ScriptCase{"type_into_selector",
                   &BrowserBridge::typeText,
                   {{"text", kAwkward}, {"selector", "#a'\"b"}},
                   jsScript("var el = document.querySelector('#a\\\\'\\\"b');\\nif (el) { "
                            "el.focus(); el.value = 'a\\\\'b\\\"c\\\\\\\\d\\\\ne\\rf\\tg é 😀'; "
                            "el.dispatchEvent(new Event('input', {bubbles:true})); 'typed'; "
                            "}\\nelse { 'element not found'; }")},
        ScriptCase{"type_into_focused_element",
                   &BrowserBridge::typeText,
                   {{"text", "hi"}},
                   jsScript("var el = document.activeElement;\\nif (el) { el.value = 'hi'; "
                            "el.dispatchEvent(new Event('input', {bubbles:true})); 'typed'; "
                            "}\\nelse { 'no active element'; }")},
        ScriptCase{"type_empty_selector_is_a_selector",
                   &BrowserBridge::typeText,
                   {{"text", "hi"}, {"selector", ""}},
                   jsScript("var el = document.querySelector('');\\nif (el) { el.focus(); "
                            "el.value = 'hi'; el.dispatchEvent(new Event('input', "
                            "{bubbles:true})); 'typed'; }\\nelse { 'element not found'; }")},
        ScriptCase{"switch_tab",
                   &BrowserBridge::switchTab,
                   {{"index", 3}},
                   "tell application \"Safari\"\n"
                   "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
                   "    set current tab of front window to tab 3 of front window\n"
                   "    return \"switched to tab 3\"\n"
                   "end tell"},
        ScriptCase{"switch_tab_negative_index_unchecked",
                   &BrowserBridge::switchTab,
                   {{"index", -2}},
                   "tell application \"Safari\"\n"
                   "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
                   "    set current tab of front window to tab -2 of front window\n"
                   "    return \"switched to tab -2\"\n"
                   "end tell"},
        ScriptCase{"close_tab",
                   &BrowserBridge::closeTab,
                   {},
                   "tell application \"Safari\"\n"
                   "    if (count of windows) = 0 then return \"NO_WINDOW\"\n"
                   "    close current tab of front window\n"
                   "    return \"closed\"\n"
                   "end tell"},
        ScriptCase{"navigate_escaped",
                   &BrowserBridge::navigate,
                   {{"url", "HTTPS://example.com/a\\b?q=\"x\"'"}},
                   "tell application \"Safari\"\n"
                   "    if (count of windows) = 0 then make new document\n"
                   "    set URL of current tab of front window to "
                   "\"HTTPS://example.com/a\\\\b?q=\\\"x\\\"'\"\n"
                   "    return \"navigated\"\n"
                   "end tell"}),
    [](const auto& info) { return info.param.name; });

// One row of the answer table: the engine returns the canned ScriptExecution, and the operation's
// whole ActionResult must equal the expected value.
struct AnswerCase {
    const char* name;
    BrowserOperation operation;
    ActionParams params;
    ScriptExecution answer;
    DynamicValue expected;
};

// A successful run has an empty error map and a text descriptor. The aggregate order, error first
// and result second, is the same one fails() relies on.
ScriptExecution says(std::string text) {
    return {{}, D::text(std::move(text))};
}

// A failed run carries the error dictionary and an empty result descriptor.
ScriptExecution fails(DynamicMap error) {
    return {std::move(error), {}};
}

// Puts the message under NSAppleScriptErrorMessage. As the cases show, a text message becomes the
// error verbatim. A missing message, or one that is not text (the number 5 in js_error), falls
// back to the operation's own fixed message.
ScriptExecution failsWith(std::string message) {
    return fails(DynamicMap{{"NSAppleScriptErrorMessage", std::move(message)}});
}

// Concatenates the piece the given number of times; zero gives an empty string. Since "é" is two
// UTF-8 bytes, repeated("é", 50000) is 50000 characters in 100000 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// `n` tab lines "u<i>|||t<i>".
std::string tabLines(int n) {
    // Puts a line feed between lines but none after the last. For example, n=2 gives
    // "u1|||t1\nu2|||t2" and n=0 gives "".
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "u" + std::to_string(i) + "|||t" + std::to_string(i) + (i < n ? "\n" : "");
    return text;
}

// Builds the parsed form that matches tabLines(n), in the same order, for comparing with listTabs;
// tabEntries(50) is the expected capped list.
DynamicArray tabEntries(int n) {
    DynamicArray tabs;
    for (int i = 1; i <= n; ++i)
        tabs.push_back(
            DynamicMap{{"url", "u" + std::to_string(i)}, {"title", "t" + std::to_string(i)}});
    return tabs;
}

// Takes its cases from the BrowserAnswer suite below.
class BrowserAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Only one answer is queued, so every operation here is expected to run a single script.
TEST_P(BrowserAnswer, IsShapedExactly) {
    const auto& c = GetParam();
    BrowserOn on;
    on.desktop.scriptEngine->answer(c.answer);
    EXPECT_EQ((*on.browser.*c.operation)(c.params), c.expected);
}

// Used on both sides of the 50000-character limit. Because the length of "é" text is reported as
// 50000, length counts characters, not bytes.
const std::string k50k = repeated("é", 50000);

// activeTab splits at the first "|||": "u|||a|||b" gives url u and title a. With no separator the
// title is empty, and with no result at all both fields are empty rather than an error. The
// browser name comes back lowercased. listTabs keeps 50 of 80 tabs and drops empty lines, but
// keeps "|||" as an empty tab; count equals the tabs kept. A page of exactly 50000 characters is
// marked truncated, while a JavaScript result of 50000 is whole and one of 50001 is cut back to
// 50000. Click and type results are passed through as text.
INSTANTIATE_TEST_SUITE_P(
    Browser, BrowserAnswer,
    ::testing::Values(
        AnswerCase{
            "active_tab",
            &BrowserBridge::activeTab,
            {},
            says("https://a.example/|||A"),
            DynamicMap{{"url", "https://a.example/"}, {"title", "A"}, {"browser", "safari"}}},
        AnswerCase{"title_cut_at_a_second_separator",
                   &BrowserBridge::activeTab,
                   {{"browser", "Opera"}},
                   says("u|||a|||b"),
                   DynamicMap{{"url", "u"}, {"title", "a"}, {"browser", "opera"}}},
        AnswerCase{"no_separator",
                   &BrowserBridge::activeTab,
                   {{"browser", "CHROME"}},
                   says("only-url"),
                   DynamicMap{{"url", "only-url"}, {"title", ""}, {"browser", "chrome"}}},
        AnswerCase{"active_tab_no_window",
                   &BrowserBridge::activeTab,
                   {},
                   says("NO_WINDOW"),
                   errorResult("No browser window open")},
        AnswerCase{"active_tab_error_message",
                   &BrowserBridge::activeTab,
                   {},
                   failsWith("Safari got an error: Not authorised."),
                   errorResult("Safari got an error: Not authorised.")},
        AnswerCase{"active_tab_error_without_message",
                   &BrowserBridge::activeTab,
                   {},
                   fails(DynamicMap{{"NSAppleScriptErrorNumber", -1743}}),
                   errorResult("Failed to get active tab")},
        AnswerCase{"active_tab_no_result",
                   &BrowserBridge::activeTab,
                   {},
                   ScriptExecution{},
                   DynamicMap{{"url", ""}, {"title", ""}, {"browser", "safari"}}},
        AnswerCase{"tabs_eighty_keep_fifty",
                   &BrowserBridge::listTabs,
                   {},
                   says(tabLines(80)),
                   DynamicMap{{"tabs", tabEntries(50)}, {"count", 50}, {"browser", "safari"}}},
        AnswerCase{"tabs_empty_lines_dropped_empty_tab_kept",
                   &BrowserBridge::listTabs,
                   {{"browser", "google chrome"}},
                   says("\nu1|||t1\n\n|||\nu2\n"),
                   DynamicMap{{"tabs", DynamicArray{DynamicMap{{"url", "u1"}, {"title", "t1"}},
                                                    DynamicMap{{"url", ""}, {"title", ""}},
                                                    DynamicMap{{"url", "u2"}, {"title", ""}}}},
                              {"count", 3},
                              {"browser", "google chrome"}}},
        AnswerCase{"tabs_none",
                   &BrowserBridge::listTabs,
                   {},
                   says(""),
                   DynamicMap{{"tabs", DynamicArray{}}, {"count", 0}, {"browser", "safari"}}},
        AnswerCase{"tabs_error",
                   &BrowserBridge::listTabs,
                   {},
                   fails(DynamicMap{}),
                   errorResult("Failed to list tabs")},
        AnswerCase{
            "page_49999_not_truncated",
            &BrowserBridge::pageContent,
            {},
            says(repeated("x", 49999)),
            DynamicMap{{"content", repeated("x", 49999)}, {"length", 49999}, {"truncated", false}}},
        AnswerCase{"page_50000_truncated",
                   &BrowserBridge::pageContent,
                   {},
                   says(k50k),
                   DynamicMap{{"content", k50k}, {"length", 50000}, {"truncated", true}}},
        AnswerCase{"page_no_window",
                   &BrowserBridge::pageContent,
                   {},
                   says("NO_WINDOW"),
                   errorResult("No Safari window open")},
        AnswerCase{"page_error",
                   &BrowserBridge::pageContent,
                   {},
                   fails(DynamicMap{}),
                   errorResult("Failed to read page")},
        AnswerCase{"js_result_50000_whole",
                   &BrowserBridge::executeJS,
                   {{"javascript", "x"}},
                   says(k50k),
                   DynamicMap{{"result", k50k}, {"truncated", false}}},
        AnswerCase{"js_result_50001_cut",
                   &BrowserBridge::executeJS,
                   {{"javascript", "x"}},
                   says(k50k + "😀"),
                   DynamicMap{{"result", k50k}, {"truncated", true}}},
        AnswerCase{"js_value_no_window_text",
                   &BrowserBridge::executeJS,
                   {{"javascript", "'NO_WINDOW'"}},
                   says("NO_WINDOW"),
                   errorResult("No Safari window open")},
        AnswerCase{"js_error",
                   &BrowserBridge::executeJS,
                   {{"javascript", "x"}},
                   fails(DynamicMap{{"NSAppleScriptErrorMessage", 5}}),
                   errorResult("JavaScript execution failed")},
        AnswerCase{"click_matches_nothing",
                   &BrowserBridge::clickElement,
                   {{"selector", "#none"}},
                   says("clicked"),
                   DynamicMap{{"result", "clicked"}, {"truncated", false}}},
        AnswerCase{"type_not_found",
                   &BrowserBridge::typeText,
                   {{"text", "x"}, {"selector", "#none"}},
                   says("element not found"),
                   DynamicMap{{"result", "element not found"}, {"truncated", false}}},
        AnswerCase{"switch_status",
                   &BrowserBridge::switchTab,
                   {{"index", 2}},
                   says("switched to tab 2"),
                   DynamicMap{{"status", "switched to tab 2"}}},
        AnswerCase{"switch_no_text",
                   &BrowserBridge::switchTab,
                   {{"index", 2}},
                   ScriptExecution{},
                   DynamicMap{{"status", "switched"}}},
        AnswerCase{"switch_no_window",
                   &BrowserBridge::switchTab,
                   {{"index", 2}},
                   says("NO_WINDOW"),
                   errorResult("No Safari window open")},
        AnswerCase{"switch_rejected",
                   &BrowserBridge::switchTab,
                   {{"index", 99}},
                   fails(DynamicMap{}),
                   errorResult("Failed to switch tab")},
        AnswerCase{"close",
                   &BrowserBridge::closeTab,
                   {},
                   says("closed"),
                   DynamicMap{{"status", "closed"}}},
        AnswerCase{"close_any_other_text",
                   &BrowserBridge::closeTab,
                   {},
                   says("whatever"),
                   DynamicMap{{"status", "closed"}}},
        AnswerCase{"close_no_window",
                   &BrowserBridge::closeTab,
                   {},
                   says("NO_WINDOW"),
                   errorResult("No Safari window open")},
        AnswerCase{"close_error",
                   &BrowserBridge::closeTab,
                   {},
                   fails(DynamicMap{}),
                   errorResult("Failed to close tab")},
        AnswerCase{"navigate",
                   &BrowserBridge::navigate,
                   {{"url", "http://a.example/"}},
                   says("navigated"),
                   DynamicMap{{"status", "navigated"}, {"url", "http://a.example/"}}},
        AnswerCase{"navigate_error",
                   &BrowserBridge::navigate,
                   {{"url", "http://a.example/"}},
                   fails(DynamicMap{}),
                   errorResult("Failed to navigate")}),
    [](const auto& info) { return info.param.name; });

// One row of the refusal table: the operation must return errorResult with this exact message.
struct RefusalCase {
    const char* name;
    BrowserOperation operation;
    ActionParams params;
    std::string message;
};

// Takes its cases from the BrowserRefusal suite below.
class BrowserRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Checks that a refused operation neither compiles a script nor launches anything, so each check
// runs before any engine or launcher call.
TEST_P(BrowserRefusal, RunsNoScript) {
    const auto& c = GetParam();
    BrowserOn on;
    EXPECT_EQ((*on.browser.*c.operation)(c.params), errorResult(c.message));
    EXPECT_TRUE(on.desktop.scriptEngine->sources().empty());
    EXPECT_TRUE(on.desktop.appLauncher->opened().empty());
}

// openURL answers "Valid url required" for a missing URL, one that is not text, or one that cannot
// be parsed. It rejects ftp, a bare host and javascript: by scheme. navigate answers "url
// required" only when the URL is absent, and gives the scheme message for one it cannot parse.
// JavaScript of 50000 characters is refused, and a 49990-character selector plus the click wrapper
// goes over the same limit. A tab index given as text is refused like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Browser, BrowserRefusal,
    ::testing::Values(
        RefusalCase{"open_no_url", &BrowserBridge::openURL, {}, "Valid url required"},
        RefusalCase{
            "open_url_not_text", &BrowserBridge::openURL, {{"url", 5}}, "Valid url required"},
        RefusalCase{"open_unparseable",
                    &BrowserBridge::openURL,
                    {{"url", "http://a b"}},
                    "Valid url required"},
        RefusalCase{"open_ftp",
                    &BrowserBridge::openURL,
                    {{"url", "ftp://a.example/"}},
                    "Only http/https URLs allowed"},
        RefusalCase{"open_bare_host",
                    &BrowserBridge::openURL,
                    {{"url", "example.com"}},
                    "Only http/https URLs allowed"},
        RefusalCase{"open_javascript",
                    &BrowserBridge::openURL,
                    {{"url", "javascript:alert(1)"}},
                    "Only http/https URLs allowed"},
        RefusalCase{"navigate_no_url", &BrowserBridge::navigate, {}, "url required"},
        RefusalCase{"navigate_unparseable",
                    &BrowserBridge::navigate,
                    {{"url", "http://a\tb"}},
                    "Only http/https URLs allowed"},
        RefusalCase{"navigate_file",
                    &BrowserBridge::navigate,
                    {{"url", "file:///etc/passwd"}},
                    "Only http/https URLs allowed"},
        RefusalCase{"js_missing", &BrowserBridge::executeJS, {}, "javascript code required"},
        RefusalCase{"js_not_text",
                    &BrowserBridge::executeJS,
                    {{"javascript", 1}},
                    "javascript code required"},
        RefusalCase{"js_50000",
                    &BrowserBridge::executeJS,
                    {{"javascript", repeated("é", 50000)}},
                    "JavaScript too long (max 50KB)"},
        RefusalCase{"click_missing", &BrowserBridge::clickElement, {}, "CSS selector required"},
        RefusalCase{
            "type_missing", &BrowserBridge::typeText, {{"selector", "#a"}}, "text required"},
        // A selector long enough makes the click's JavaScript too long.
        RefusalCase{"click_too_long",
                    &BrowserBridge::clickElement,
                    {{"selector", repeated("a", 49990)}},
                    "JavaScript too long (max 50KB)"},
        RefusalCase{
            "switch_missing", &BrowserBridge::switchTab, {}, "tab index required (1-based)"},
        RefusalCase{"switch_text",
                    &BrowserBridge::switchTab,
                    {{"index", "2"}},
                    "tab index required (1-based)"}),
    [](const auto& info) { return info.param.name; });

// The counterpart of js_50000: one character fewer passes the length check and runs exactly one
// script.
TEST(Browser, JavaScriptOf49999CharactersRuns) {
    BrowserOn on;
    on.desktop.scriptEngine->answer(D::text("ok"));
    EXPECT_EQ(on.browser->executeJS({{"javascript", repeated("é", 49999)}}),
              (DynamicMap{{"result", "ok"}, {"truncated", false}}));
    EXPECT_EQ(on.desktop.scriptEngine->sources().size(), 1u);
}

// When the engine refuses to create the script, this fixed error is returned.
TEST(Browser, EngineRefusingTheScript) {
    BrowserOn on;
    on.desktop.scriptEngine->refuseCreate = true;
    EXPECT_EQ(on.browser->activeTab({}), errorResult("Failed to create AppleScript"));
}

// One openURL case that is expected to succeed, together with what the launcher should record.
struct OpenCase {
    const char* name;
    ActionParams params;
    std::string opened;  // what the launcher opened; empty: nothing
};

// Takes its cases from the BrowserOpen suite below.
class BrowserOpen : public ::testing::TestWithParam<OpenCase> {};

// A successful open always answers "opened" and echoes the URL exactly as given. It goes through
// the launcher alone, so no script source may appear.
TEST_P(BrowserOpen, OpensWithTheNamedBrowserOrTheDefault) {
    const auto& c = GetParam();
    BrowserOn on;
    // Reads the URL the same way the bridge does. An absent or non-text value gives an empty
    // string, though every case here supplies one.
    const std::string url = c.params.string("url") ? *c.params.string("url") : "";
    EXPECT_EQ(on.browser->openURL(c.params), (DynamicMap{{"status", "opened"}, {"url", url}}));
    // The launcher records "url:<url>", or "url:<url> in Safari" for a named browser. An empty
    // expectation means nothing was recorded.
    EXPECT_EQ(on.desktop.appLauncher->opened(),
              c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    EXPECT_TRUE(on.desktop.scriptEngine->sources().empty());
}

// "SAFARI" matches in any case and names the app. An unrecognised name like firefox falls back to
// the system default with no app named.
INSTANTIATE_TEST_SUITE_P(
    Browser, BrowserOpen,
    ::testing::Values(
        OpenCase{"default", {{"url", "https://a.example/"}}, "url:https://a.example/"},
        OpenCase{"capital_scheme", {{"url", "HTTPS://a.example/"}}, "url:HTTPS://a.example/"},
        // The launcher's exit status is not examined: Google Chrome is not installed on the
        // simulated desktop, and the answer is still "opened".
        OpenCase{"chrome_not_installed",
                 {{"url", "http://a.example/"}, {"browser", "Google Chrome"}},
                 ""},
        OpenCase{"safari",
                 {{"url", "http://a.example/"}, {"browser", "SAFARI"}},
                 "url:http://a.example/ in Safari"},
        OpenCase{"other_name_is_default",
                 {{"url", "http://a.example/"}, {"browser", "firefox"}},
                 "url:http://a.example/"}),
    [](const auto& info) { return info.param.name; });

// Once the launcher cannot run at all, the error text is appended after "Failed to open URL: ".
// The numeric code 2 does not appear in the message.
TEST(Browser, OpenFailsWhenTheLauncherCannotRun) {
    BrowserOn on;
    on.desktop.appLauncher->failWith(Error{"No such file or directory", 2});
    EXPECT_EQ(on.browser->openURL({{"url", "http://a.example/"}}),
              errorResult("Failed to open URL: No such file or directory"));
}

}  // namespace
}  // namespace daridu::test
