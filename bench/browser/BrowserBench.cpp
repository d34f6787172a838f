// "browser.page_content" and "browser.execute_js" through the browser family over the DevTools
// browser, against direct DevTools calls: a fresh connection per call (what the family does) and
// one kept connection with its session (the least a client can do), on a real headless Chromium
// with one tab.

#include <benchmark/benchmark.h>

#include "actions/automation/BrowserBridge.hpp"
#include "browser/HeadlessChromium.hpp"
#include "net/DevToolsBrowser.hpp"
#include "platform/sim/SimAppLauncher.hpp"

namespace daridu {
namespace {

using namespace std::chrono_literals;

// One browser for the whole run, started on first use. The second static's lambda opens the bench
// tab exactly once, however many benchmarks call this. The page is a title plus 2000 'x'
// characters of body text.
test::HeadlessChromium& chromium() {
    static test::HeadlessChromium browser;
    static const bool opened = [] {
        browser.openTab(browser.page(
            "bench.html", "<title>Bench</title><body>" + std::string(2000, 'x') + "</body>"));
        return true;
    }();
    (void)opened;
    return browser;
}

// The family is built once, over a DevTools browser that looks for the running Chromium through
// its profile folder, with a simulated app launcher and default Timings.
BrowserBridge& family() {
    static BrowserBridge bridge(std::make_shared<DevToolsBrowser>(DevToolsBrowser::Options{
                                    .profileFolders = {chromium().profile()},
                                    .launcher = std::make_shared<sim::SimAppLauncher>()}),
                                Timings{});
    return bridge;
}

// Each fresh connection gets a deadline 30 seconds from now, so a stuck call ends instead of
// hanging the run.
BrowserCall soon() {
    return BrowserCall{{}, std::chrono::steady_clock::now() + 30s};
}

void familyPageContent(benchmark::State& state) {
    // Empty params, so the family reads the whole tab's text.
    for (auto _ : state) benchmark::DoNotOptimize(family().pageContent({}));
}

void familyExecuteJs(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(family().executeJS({{"javascript", "document.title"}}));
}

// Connect, list the targets, attach to the first page, evaluate.
std::optional<DynamicMap> directOnce(const std::string& expression) {
    // The endpoint is read again from the profile on each call, so finding it is part of every
    // iteration, as it is for the family.
    auto endpoint = readDevToolsActivePort(chromium().profile());
    DevToolsConnection connection(*endpoint, soon());
    auto targets = connection.call("Target.getTargets");
    // With one tab open, the first target of type "page" is the bench page.
    for (const auto& info : *targets->find("targetInfos")->asArray()) {
        const DynamicMap& target = *info.asMap();
        if (*target.find("type")->asString() != "page") continue;
        // With flatten true, the session shares this connection, and the sessionId passed to
        // Runtime.evaluate routes the call to the page.
        auto attached =
            connection.call("Target.attachToTarget",
                            DynamicMap{{"targetId", *target.find("targetId")}, {"flatten", true}});
        auto result = connection.call(
            "Runtime.evaluate", DynamicMap{{"expression", expression}, {"returnByValue", true}},
            *attached->find("sessionId")->asString());
        // The evaluate reply, or an empty optional when that call failed; also empty when no page
        // target was listed.
        return result ? std::optional<DynamicMap>(std::move(*result)) : std::nullopt;
    }
    return std::nullopt;
}

void directFreshConnection(benchmark::State& state) {
    // Argument 0 reads the body's text capped at 50,000 characters (all 2000 here), and 1 reads
    // the title. String() and returnByValue make either reply a plain string.
    const std::string expression = state.range(0) == 0
                                       ? "String(document.body.innerText.substring(0, 50000))"
                                       : "String(document.title)";
    for (auto _ : state) benchmark::DoNotOptimize(directOnce(expression));
}

void directKeptSession(benchmark::State& state) {
    const std::string expression = state.range(0) == 0
                                       ? "String(document.body.innerText.substring(0, 50000))"
                                       : "String(document.title)";
    auto endpoint = readDevToolsActivePort(chromium().profile());
    // Connection and session are set up once, outside the timed loop and with no deadline, so only
    // Runtime.evaluate is timed.
    DevToolsConnection connection(*endpoint, BrowserCall{});
    auto targets = connection.call("Target.getTargets");
    // This stays empty if no page target was found.
    std::string session;
    for (const auto& info : *targets->find("targetInfos")->asArray())
        if (*info.asMap()->find("type")->asString() == "page") {
            auto attached = connection.call(
                "Target.attachToTarget",
                DynamicMap{{"targetId", *info.asMap()->find("targetId")}, {"flatten", true}});
            session = *attached->find("sessionId")->asString();
            break;
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(connection.call(
            "Runtime.evaluate", DynamicMap{{"expression", expression}, {"returnByValue", true}},
            session));
}

// Each benchmark runs for at least two seconds.
BENCHMARK(familyPageContent)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(familyExecuteJs)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
// Argument 0: the page's text; 1: a small JavaScript value.
BENCHMARK(directFreshConnection)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(directKeptSession)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace daridu

BENCHMARK_MAIN();
