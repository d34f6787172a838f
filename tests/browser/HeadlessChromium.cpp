/*
 * Starts a headless Chromium for the browser tests with its own profile folder and remote
 * debugging on an unspecified port. It then polls the profile's DevToolsActivePort until that
 * endpoint answers Target.getTargets. failure_ gets text when start fails, and endpoint_ is set
 * only after a successful probe, so openTab does nothing without one. page writes HTML files and
 * returns file URLs, and quit terminates the process, which the destructor also does.
 */
#include "browser/HeadlessChromium.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

// Returns the first executable candidate; otherwise it falls back to the first path, so spawn
// reports the failure.
std::string chromiumPath() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(path, X_OK) == 0) return path;
    return "/usr/bin/chromium";
}

// Each DevToolsConnection gets its own deadline, counted from the moment of the call.
BrowserCall within(std::chrono::steady_clock::duration limit) {
    return BrowserCall{{}, std::chrono::steady_clock::now() + limit};
}

}  // namespace

HeadlessChromium::HeadlessChromium() {
    std::filesystem::create_directory(profile());
    SpawnOptions options;
    options.path = chromiumPath();
    // Port 0 makes Chromium choose a free port and write it to DevToolsActivePort in the profile,
    // which the loop below reads.
    options.args = {"--headless",
                    "--remote-debugging-port=0",
                    "--user-data-dir=" + profile(),
                    "--no-first-run",
                    "--no-default-browser-check",
                    "--disable-gpu",
                    "--disable-dev-shm-usage",
                    "--password-store=basic",
                    "about:blank"};
    // Chromium's sandbox refuses to run as root (CI runs as root).
    if (::geteuid() == 0) options.args.insert(options.args.begin(), "--no-sandbox");
    options.stdoutMode = Stdio::Null;
    options.stderrMode = Stdio::Null;
    auto started = ChildProcess::spawn(options);
    if (!started) {
        failure_ = "chromium did not start: " + started.error().description;
        return;
    }
    process_.emplace(std::move(*started));
    // 60s in all, each probe bounded to 10s; the loop ends early once the process has exited,
    // leaving the failure text set.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto endpoint = readDevToolsActivePort(profile())) {
            DevToolsConnection probe(*endpoint, within(10s));
            if (probe.call("Target.getTargets")) {
                endpoint_ = *endpoint;
                return;
            }
        }
        if (!process_->running() || process_->tryWait()) break;
        std::this_thread::sleep_for(50ms);
    }
    failure_ = "chromium's DevTools endpoint did not answer";
}

HeadlessChromium::~HeadlessChromium() {
    quit();
}

std::string HeadlessChromium::page(const std::string& name, const std::string& html) const {
    const std::string path = folder_ / name;
    // A page of the same name is overwritten, so tests reusing a name get the new HTML.
    std::ofstream(path) << html;
    return "file://" + path;
}

void HeadlessChromium::openTab(const std::string& url) {
    if (!endpoint_) return;
    // Each call opens its own connection bounded to 20s; any failed step returns silently and
    // leaves later assertions to catch it.
    DevToolsConnection connection(*endpoint_, within(20s));
    auto created = connection.call("Target.createTarget", DynamicMap{{"url", url}});
    if (!created || !created->find("targetId")) return;
    // Waits until the page has loaded, so that its title and text are there.
    auto attached =
        connection.call("Target.attachToTarget",
                        DynamicMap{{"targetId", *created->find("targetId")}, {"flatten", true}});
    const DynamicValue* session = attached ? attached->find("sessionId") : nullptr;
    if (!session || !session->asString()) return;
    // Polls readyState every 20ms until it reads "complete", a call fails, or the connection gives
    // up at its deadline.
    while (!connection.givenUp()) {
        auto state = connection.call(
            "Runtime.evaluate",
            DynamicMap{{"expression", "document.readyState"}, {"returnByValue", true}},
            *session->asString());
        if (!state) return;
        const DynamicValue* result = state->find("result");
        const DynamicValue* value =
            result && result->asMap() ? result->asMap()->find("value") : nullptr;
        if (value && value->asString() && *value->asString() == "complete") return;
        std::this_thread::sleep_for(20ms);
    }
}

void HeadlessChromium::quit() {
    // Waits 2000ms on terminate; the reset makes a second quit, such as the destructor's after a
    // test's own quit, do nothing.
    if (process_) process_->terminate(std::chrono::milliseconds(2000));
    process_.reset();
}

}  // namespace daridu::test
