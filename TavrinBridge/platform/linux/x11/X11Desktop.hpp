#pragma once
// The services of an X11 desktop, on one shared connection to $DISPLAY.

#include <memory>
#include <optional>
#include <string>

#include "platform/Clipboard.hpp"
#include "platform/EventPoster.hpp"
#include "platform/ScreenCapture.hpp"
#include "platform/Workspace.hpp"
#include "platform/linux/x11/X11Workspace.hpp"

namespace daridu::x11 {

struct X11Desktop {
    std::shared_ptr<ScreenCapture> screenCapture;
    std::shared_ptr<EventPoster> events;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Clipboard> clipboard;
};

// The desktop on `display` (empty: $DISPLAY); none when no X server answers there. A service
// the server cannot offer (no XTest) is the unavailable placeholder.
// Applications are named by `names` (the launcher's desktop entries), else by their class.
std::optional<X11Desktop> connectX11Desktop(const std::string& display = {},
                                            X11Workspace::ApplicationNames names = {});

}  // namespace daridu::x11
