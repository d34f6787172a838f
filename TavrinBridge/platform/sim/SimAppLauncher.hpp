#pragma once
// An application launcher that knows a list of application names (matched ignoring ASCII
// letter case, as the system's lookup does) and records what it was asked to open.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppLauncher.hpp"

namespace daridu::sim {

class SimAppLauncher final : public AppLauncher {
  public:
    explicit SimAppLauncher(std::vector<std::string> installed = {"Safari", "Terminal", "Mail",
                                                                  "Notes", "TextEdit"})
        : installed_(std::move(installed)) {}

    Result<int> launchApplication(const std::string& name) override;
    Result<int> openUrl(const std::string& url, const std::string& application) override;

    // From now on the launcher cannot run and answers this error.
    void failWith(std::optional<Error> error);
    // What was opened, in order: "app:NAME" or "url:URL" (with " in NAME" when given).
    std::vector<std::string> opened() const;

  private:
    bool knows(const std::string& name) const;

    mutable std::mutex mutex_;
    std::vector<std::string> installed_;
    std::optional<Error> failure_;
    std::vector<std::string> opened_;
};

}  // namespace daridu::sim
