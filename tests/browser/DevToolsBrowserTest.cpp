// The browser actions against a real headless Chromium over its DevTools protocol.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <future>
#include <thread>

#include "actions/automation/BrowserBridge.hpp"
#include "base/Json.hpp"
#include "base/Text.hpp"
#include "browser/HeadlessChromium.hpp"
#include "net/DevToolsBrowser.hpp"
#include "platform/posix/UniqueFd.hpp"
#include "platform/sim/SimAppLauncher.hpp"
#include "support/LogCapture.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

// Default Timings with only requestTimeout replaced; it bounds how long one browser request may
// wait, for example 2s in the runaway-script test.
Timings requestLimit(std::chrono::steady_clock::duration limit) {
    Timings timings;
    timings.requestTimeout = limit;
    return timings;
}

// Pairs a simulated launcher, which reports Chromium and Firefox as installed and records what it
// opens, with a BrowserBridge over a DevToolsBrowser reading the given profile folder. launcher is
// declared before browser, so it is already built when browser's initialiser passes it on.
struct BrowserOver {
    explicit BrowserOver(std::string profile, Timings timings = requestLimit(20s))
        : launcher(std::make_shared<sim::SimAppLauncher>(
              std::vector<std::string>{"Chromium", "Firefox"})),
          browser(std::make_shared<DevToolsBrowser>(DevToolsBrowser::Options{
                      .profileFolders = {std::move(profile)}, .launcher = launcher}),
                  timings) {}
    // Lets tests write browser->action(...) for bridge actions while still reaching launcher with
    // a dot.
    BrowserBridge* operator->() { return &browser; }

    std::shared_ptr<sim::SimAppLauncher> launcher;
    BrowserBridge browser;
};

class Chromium : public ::testing::Test {
  protected:
    // Ends each test at once with Chromium's own failure text when it could not start, instead of
    // letting every action fail with a less telling error.
    void SetUp() override { ASSERT_FALSE(chromium.failed()) << *chromium.failed(); }

    // Null when the result is not a map, lacks the key, or holds a non-string value, so tests can
    // assert presence before dereferencing.
    const std::string* text(const ActionResult& result, std::string_view key) {
        const DynamicMap* map = result.asMap();
        const DynamicValue* value = map ? map->find(key) : nullptr;
        return value ? value->asString() : nullptr;
    }
    std::string js(const std::string& source) {
        const auto result = browser->executeJS({{"javascript", source}});
        const std::string* value = text(result, "result");
        // When there is no "result" string, the whole result is returned as JSON in angle
        // brackets, so a failed comparison shows the error the action gave.
        return value ? *value : "<" + encodeJson(result).value_or("") + ">";
    }
    // The 1-based place of the tab showing `url` in the tab list; 0 when none.
    std::int64_t indexOf(const std::string& url) {
        const auto tabs = browser->listTabs({});
        const auto* list = tabs.asMap()->find("tabs")->asArray();
        // Position in the listTabs array plus one matches the 1-based index that switchTab takes;
        // the first tab with that url wins.
        for (std::size_t i = 0; i < list->size(); ++i)
            if (*(*list)[i].asMap()->find("url")->asString() == url)
                return static_cast<std::int64_t>(i + 1);
        return 0;
    }
    void bringForward(const std::string& url) {
        const auto index = indexOf(url);
        ASSERT_GT(index, 0) << url;
        // switchTab must report back the same 1-based index it was given.
        EXPECT_EQ(browser->switchTab({{"index", index}}),
                  (DynamicMap{{"status", "switched to tab " + std::to_string(index)}}));
    }

    // Declared before browser so that chromium.profile() is ready when browser is initialised from
    // it.
    HeadlessChromium chromium;
    BrowserOver browser{chromium.profile()};
};

TEST_F(Chromium, TheActiveTabFollowsSwitching) {
    const auto a = chromium.page("a.html", "<title>Page A</title><body>a</body>");
    const auto b = chromium.page("b.html", "<title>Page B</title><body>b</body>");
    chromium.openTab(a);
    chromium.openTab(b);
    for (const auto& [url, title] : {std::pair{a, "Page A"}, std::pair{b, "Page B"}}) {
        bringForward(url);
        // "Chrome" is asked for but "chrome" is reported; JSON encoding compares the maps as text.
        EXPECT_EQ(encodeJson(browser->activeTab({{"browser", "Chrome"}})),
                  encodeJson(DynamicMap{{"url", url}, {"title", title}, {"browser", "chrome"}}));
        EXPECT_EQ(js("document.title"), title);
    }
}

TEST_F(Chromium, EightyTabsListTheFirstFifty) {
    // Chromium starts with one about:blank tab, so 80 tabs exist, yet count and array are both
    // capped at 50 and the browser field reads "safari".
    for (int i = 1; i < 80; ++i) chromium.openTab("about:blank#" + std::to_string(i));
    const auto tabs = browser->listTabs({});
    EXPECT_EQ(tabs.asMap()->find("count")->asInteger(), 50);
    EXPECT_EQ(tabs.asMap()->find("tabs")->asArray()->size(), 50u);
    EXPECT_EQ(*text(tabs, "browser"), "safari");
}

TEST_F(Chromium, PageTextIsCutInsideThePage) {
    struct Case {
        std::string body;  // JavaScript making the page's text
        std::int64_t length;
        bool truncated;
    };
    // Boundary rows: 49999 characters pass whole, exactly 50000 is already reported truncated, and
    // a million is cut to 50000, so length is measured after cutting.
    for (const auto& c :
         {Case{"'x'.repeat(49999)", 49999, false}, Case{"'x'.repeat(50000)", 50000, true},
          Case{"'y'.repeat(1000000)", 50000, true}}) {
        const auto url =
            chromium.page("text.html", "<body><script>document.body.textContent = " + c.body +
                                           "</script></body>");
        chromium.openTab(url);
        bringForward(url);
        const auto page = browser->pageContent({});
        ASSERT_TRUE(text(page, "content")) << encodeJson(page).value_or("");
        EXPECT_EQ(page.asMap()->find("length")->asInteger(), c.length) << c.body;
        EXPECT_EQ(page.asMap()->find("truncated")->asBool(), c.truncated) << c.body;
    }
}

TEST_F(Chromium, JavaScriptResultsAreCutAfterFiftyThousandCharacters) {
    struct Case {
        std::string source;
        std::size_t characters;
        bool truncated;
    };
    // Limits count characters, not bytes: 50000 'é' pass untouched, and 50001 are cut to 50000 and
    // flagged.
    for (const auto& c :
         {Case{"'é'.repeat(50000)", 50000, false}, Case{"'é'.repeat(50001)", 50000, true},
          // 100 MB of text: cut in the page, never sent whole.
          Case{"'z'.repeat(100 * 1024 * 1024)", 50000, true}}) {
        const auto result = browser->executeJS({{"javascript", c.source}});
        ASSERT_TRUE(text(result, "result")) << c.source << encodeJson(result).value_or("");
        EXPECT_EQ(characterCount(*text(result, "result")), c.characters) << c.source;
        EXPECT_EQ(result.asMap()->find("truncated")->asBool(), c.truncated) << c.source;
    }
    // Results come back as text: a number becomes "42" and undefined becomes the empty string.
    EXPECT_EQ(js("var x = 40; x + 2"), "42");
    EXPECT_EQ(js("undefined"), "");
    // The page's own exception text.
    const auto thrown = browser->executeJS({{"javascript", "throw new Error('boom')"}});
    ASSERT_TRUE(text(thrown, "error")) << encodeJson(thrown).value_or("");
    // Only the start of the error is checked, so whatever follows the message does not matter.
    EXPECT_TRUE(text(thrown, "error")->starts_with("Error: boom")) << *text(thrown, "error");
}

TEST_F(Chromium, ClickAndTypeChangeThePage) {
    const auto url = chromium.page(
        "form.html",
        "<body><button id=\"b\" onclick=\"document.title='was clicked'\">b</button>"
        "<textarea id=\"in\" oninput=\"window.inputs = (window.inputs || 0) + 1\"></textarea>"
        "</body>");
    chromium.openTab(url);
    bringForward(url);
    EXPECT_EQ(browser->clickElement({{"selector", "#b"}}),
              (DynamicMap{{"result", "clicked"}, {"truncated", false}}));
    EXPECT_EQ(js("document.title"), "was clicked");
    // A selector matching nothing still reports "clicked", unlike typeText, which reports "element
    // not found".
    EXPECT_EQ(browser->clickElement({{"selector", "#none"}}),
              (DynamicMap{{"result", "clicked"}, {"truncated", false}}));

    // Every quoting character reaches the field unchanged.
    const std::string typed = "it's \"quoted\" \\ back\\slash\nnew line\ttab é 😀 </script>";
    // The selector itself contains quotes, so its quoting is exercised along with the text's.
    EXPECT_EQ(browser->typeText({{"text", typed}, {"selector", "textarea[id='in']"}}),
              (DynamicMap{{"result", "typed"}, {"truncated", false}}));
    EXPECT_EQ(js("document.getElementById('in').value"),
              "it's \"quoted\" \\ back\\slash\nnew line\ttab é 😀 </script>");
    // A single input event fires for the whole typed text.
    EXPECT_EQ(js("String(window.inputs)"), "1");
    EXPECT_EQ(browser->typeText({{"text", "x"}, {"selector", "#missing"}}),
              (DynamicMap{{"result", "element not found"}, {"truncated", false}}));
    // Without a selector the text still lands in the textarea and replaces its earlier value
    // rather than adding to it.
    EXPECT_EQ(browser->typeText({{"text", "again"}}),
              (DynamicMap{{"result", "typed"}, {"truncated", false}}));
    EXPECT_EQ(js("document.getElementById('in').value"), "again");
}

TEST_F(Chromium, CloseTabRemovesTheTabInFront) {
    const auto url = chromium.page("close.html", "<title>Close me</title>");
    chromium.openTab(url);
    bringForward(url);
    const auto before = browser->listTabs({}).asMap()->find("count")->asInteger();
    EXPECT_EQ(browser->closeTab({}), (DynamicMap{{"status", "closed"}}));
    EXPECT_EQ(browser->listTabs({}).asMap()->find("count")->asInteger(), *before - 1);
    EXPECT_EQ(indexOf(url), 0);
    // Index 99 is past the end of the list and gives the error result.
    EXPECT_EQ(browser->switchTab({{"index", 99}}), errorResult("Failed to switch tab"));
}

TEST_F(Chromium, NavigateLoadsHttpOnly) {
    const auto start = chromium.page("start.html", "<title>Start</title>");
    chromium.openTab(start);
    bringForward(start);
    // A file URL is refused before any navigation happens.
    EXPECT_EQ(browser->navigate({{"url", "file:///etc/hostname"}}),
              errorResult("Only http/https URLs allowed"));
    const std::string target = "http://127.0.0.1:9/nothing-listens";
    // Nothing listens on port 9, yet navigation is reported at once. The loop then polls for up to
    // 10s until the tab list shows the target, and start disappears because the same tab moved.
    EXPECT_EQ(browser->navigate({{"url", target}}),
              (DynamicMap{{"status", "navigated"}, {"url", target}}));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (indexOf(target) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_GT(indexOf(target), 0);
    EXPECT_EQ(indexOf(start), 0);
}

TEST_F(Chromium, OpenUrlGoesToTheInstalledChromiumFamilyBrowser) {
    // "google chrome" goes to the installed Chromium; without a browser the URL is opened with no
    // application named, as the recorded launcher strings show.
    EXPECT_EQ(browser->openURL({{"url", "https://a.example/"}, {"browser", "google chrome"}}),
              (DynamicMap{{"status", "opened"}, {"url", "https://a.example/"}}));
    EXPECT_EQ(browser->openURL({{"url", "https://b.example/"}}),
              (DynamicMap{{"status", "opened"}, {"url", "https://b.example/"}}));
    EXPECT_EQ(
        browser.launcher->opened(),
        (std::vector<std::string>{"url:https://a.example/ in Chromium", "url:https://b.example/"}));
}

TEST_F(Chromium, JavaScriptThatNeverReturnsEndsWithTheRequest) {
    // A second bridge on the same profile with a 2s request limit; the fixture's bridge keeps its
    // 20s limit.
    BrowserOver limited(chromium.profile(), requestLimit(2s));
    EXPECT_EQ(limited->executeJS({{"javascript", "while (true) {}"}}),
              errorResult("JavaScript execution failed"));
    // The page is not left spinning: the next script runs at once.
    EXPECT_EQ(limited->executeJS({{"javascript", "6 * 7"}}),
              (DynamicMap{{"result", "42"}, {"truncated", false}}));
}

TEST_F(Chromium, JavaScriptStopsWhenTheRequestIsWithdrawn) {
    // The stop is requested after half a second while the script spins; the call must then return
    // within 5s, and the page must run the next script.
    std::stop_source stop;
    ActionParams params{{"javascript", "while (true) {}"}};
    params.setStopToken(stop.get_token());
    auto running = std::async(std::launch::async, [&] { return browser->executeJS(params); });
    std::this_thread::sleep_for(500ms);
    stop.request_stop();
    ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(running.get(), errorResult("JavaScript execution failed"));
    EXPECT_EQ(js("1 + 1"), "2");
}

TEST_F(Chromium, ABrowserThatQuitsMidRequest) {
    auto running = std::async(std::launch::async, [&] {
        return browser->executeJS({{"javascript", "while (true) {}"}});
    });
    // Chromium is quit while the script spins; the pending call must fail within 10s, and later
    // calls see no window.
    std::this_thread::sleep_for(1s);
    chromium.quit();
    ASSERT_EQ(running.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(running.get(), errorResult("JavaScript execution failed"));
    EXPECT_EQ(browser->activeTab({}), errorResult("No browser window open"));
}

// The empty profile has no DevToolsActivePort. activeTab says "No browser window open", the page
// actions name Safari, and listTabs gives an empty list. The first log line must show the flags
// that start a browser with this profile.
TEST(DevToolsBrowser, NoBrowserRunningGivesTheNoWindowMessagesAndSaysHowToStartOne) {
    TempDir profile;
    BrowserOver browser(profile.path().string());
    LogCapture log;
    EXPECT_EQ(browser->activeTab({}), errorResult("No browser window open"));
    EXPECT_EQ(browser->pageContent({}), errorResult("No Safari window open"));
    EXPECT_EQ(browser->executeJS({{"javascript", "1"}}), errorResult("No Safari window open"));
    EXPECT_EQ(browser->closeTab({}), errorResult("No Safari window open"));
    EXPECT_EQ(browser->listTabs({}),
              (DynamicMap{{"tabs", DynamicArray{}}, {"count", 0}, {"browser", "safari"}}));
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines().front().find("--remote-debugging-port=0 --user-data-dir=" +
                                       profile.path().string()),
              std::string::npos)
        << log.lines().front();
}

// A local port answering whatever is not DevTools.
class GarbageServer {
  public:
    // Binds the loopback address with port 0, so the system picks a free port, which getsockname
    // reads back. The thread answers each connection with an HTTP 200 header and bytes that are no
    // WebSocket handshake.
    GarbageServer() {
        fd_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_.get(), 8);
        socklen_t size = sizeof address;
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            // At most four connections are served; a failed accept ends the thread early.
            for (int i = 0; i < 4; ++i) {
                UniqueFd peer(::accept(fd_.get(), nullptr, nullptr));
                if (!peer.valid()) return;
                char buffer[4096];
                (void)::recv(peer.get(), buffer, sizeof buffer, 0);
                const std::string_view garbage = "HTTP/1.1 200 OK\r\n\r\n\x01\x02 not a websocket";
                (void)::send(peer.get(), garbage.data(), garbage.size(), MSG_NOSIGNAL);
            }
        });
    }
    // Shutting down the listening socket lets a thread blocked in accept return, so join can
    // finish when fewer than four peers came.
    ~GarbageServer() {
        ::shutdown(fd_.get(), SHUT_RDWR);
        thread_.join();
    }
    int port() const { return port_; }

  private:
    UniqueFd fd_;
    int port_ = 0;
    std::thread thread_;
};

TEST(DevToolsBrowser, AnEndpointAnsweringGarbageIsNoBrowser) {
    GarbageServer garbage;
    TempDir profile;
    // The file names the garbage port with a well-formed browser path, so the file is accepted and
    // only the reply shows there is no browser; 5s bounds the attempt.
    std::ofstream(profile / "DevToolsActivePort")
        << garbage.port() << "\n/devtools/browser/0000-1111\n";
    BrowserOver browser(profile.path().string(), requestLimit(5s));
    EXPECT_EQ(browser->activeTab({}), errorResult("No browser window open"));
}

TEST(DevToolsBrowser, OnlyAPortAndABrowserPathAreRead) {
    struct Case {
        const char* content;
        bool accepted;
    };
    // Only a bare port followed by a path under /devtools/browser/ is accepted. A page path, a
    // host before the port, a path starting with //, ".." segments, a port over 65535 and an empty
    // file are each refused.
    for (const auto& c : {Case{"9222\n/devtools/browser/ab-12\n", true},
                          Case{"9222\n/devtools/page/ab-12\n", false},
                          Case{"evil.example:9222\n/devtools/browser/ab\n", false},
                          Case{"9222\n//evil.example/devtools/browser/ab\n", false},
                          Case{"9222\n/devtools/browser/../../x\n", false},
                          Case{"70000\n/devtools/browser/ab\n", false}, Case{"", false}}) {
        TempDir profile;
        std::ofstream(profile / "DevToolsActivePort") << c.content;
        const auto endpoint = readDevToolsActivePort(profile.path().string());
        EXPECT_EQ(endpoint.ok(), c.accepted) << c.content;
    }
}

}  // namespace
}  // namespace daridu::test
