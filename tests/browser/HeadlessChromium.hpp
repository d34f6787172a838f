#pragma once
// A real headless Chromium for one test: its own profile in a temporary folder, remote
// debugging on a port it chooses (read back from its DevToolsActivePort file), pages written by
// the test into that folder. Ended with the test, or earlier by quit().

#include <optional>
#include <string>

#include "net/DevToolsConnection.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {

class HeadlessChromium {
  public:
    // Starts the browser and waits until its endpoint answers; failed() says why it did not.
    HeadlessChromium();
    ~HeadlessChromium();

    const std::optional<std::string>& failed() const { return failure_; }
    // The profile folder (where DevToolsActivePort is).
    std::string profile() const { return folder_ / "profile"; }
    // A file:// URL of a page holding `html`, written as `name` in the test's folder.
    std::string page(const std::string& name, const std::string& html) const;
    // Opens a new tab at `url` and waits until its page has loaded.
    void openTab(const std::string& url);
    // Ends the browser now.
    void quit();

  private:
    TempDir folder_;
    std::optional<ChildProcess> process_;
    std::optional<DevToolsEndpoint> endpoint_;
    std::optional<std::string> failure_;
};

}  // namespace daridu::test
