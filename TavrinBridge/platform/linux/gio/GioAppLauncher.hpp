#pragma once
// Applications and URLs opened through GIO: an application is the desktop entry whose name
// (or desktop-file id without ".desktop") matches, ignoring letter case; a URL goes to the
// default handler of its scheme, or to a named application.

#include "platform/AppLauncher.hpp"

namespace daridu {

class GioAppLauncher final : public AppLauncher {
  public:
    // 0 when launched; 1 when no desktop entry has the name; an error with GIO's message when
    // the entry was found but could not be started.
    Result<int> launchApplication(const std::string& name) override;
    // 0 when opened; 1 when nothing handles the URL or no entry has the application's name; an
    // error with GIO's message when the handler could not be started.
    Result<int> openUrl(const std::string& url, const std::string& application) override;
    // The entry whose StartupWMClass is the class or instance, else the one whose desktop-file
    // id is (letter case aside).
    std::optional<std::string> applicationNameForWindowClass(const std::string& instance,
                                                             const std::string& className) override;
};

}  // namespace daridu
