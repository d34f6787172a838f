#pragma once
// Launching before the GIO module is loaded: a launcher that opens daridu-gio.so on the first
// launch or URL request and then passes every call to the module's launcher. When the module
// cannot be loaded, each request fails with a message that says launching is unavailable, and
// the log says once why.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/AppLauncher.hpp"

namespace daridu {

class LazyAppLauncher final : public AppLauncher {
  public:
    // `directory`: where the module is looked for (moduleDirectory() in the agent).
    explicit LazyAppLauncher(std::string directory) : directory_(std::move(directory)) {}

    bool isAvailable() const override;
    Result<int> launchApplication(const std::string& name) override;
    Result<int> openUrl(const std::string& url, const std::string& application) override;
    std::optional<std::string> applicationNameForWindowClass(const std::string& instance,
                                                             const std::string& className) override;

  private:
    // The module's launcher; null when it could not be loaded.
    AppLauncher* launcher();

    std::string directory_;
    std::once_flag once_;
    std::atomic<bool> tried_ = false;
    std::shared_ptr<AppLauncher> launcher_;
};

}  // namespace daridu
