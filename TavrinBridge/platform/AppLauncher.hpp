#pragma once
// Opening applications and URLs the way the system's own launcher does ("open -a NAME", "open
// URL"): the application is found by the system's name lookup, and the answer is the
// launcher's exit status (0 when it opened, non-zero when nothing answered to the name), or
// an error when the launcher itself could not run.

#include <optional>
#include <string>

#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

class AppLauncher : public PlatformService {
  public:
    // Starts (or brings forward) the application the system knows by `name`.
    virtual Result<int> launchApplication(const std::string& name) = 0;
    // Opens `url` with `application` (a name as for launchApplication), or with the system's
    // default handler for the URL when `application` is empty.
    virtual Result<int> openUrl(const std::string& url, const std::string& application) = 0;
    // The name the system shows for the application whose windows carry this window-system
    // class (X11: WM_CLASS instance and class); none when no installed application matches.
    virtual std::optional<std::string> applicationNameForWindowClass(const std::string& instance,
                                                                     const std::string& className) {
        static_cast<void>(instance);
        static_cast<void>(className);
        return std::nullopt;
    }
};

}  // namespace daridu
