#include "platform/linux/x11/X11Desktop.hpp"

#include <cstdlib>

#include "platform/linux/x11/X11Clipboard.hpp"
#include "platform/linux/x11/X11EventPoster.hpp"
#include "platform/linux/x11/X11ScreenCapture.hpp"
#include "platform/linux/x11/X11Workspace.hpp"

namespace daridu::x11 {

std::optional<X11Desktop> connectX11Desktop(const std::string& display,
                                            X11Workspace::ApplicationNames names) {
    if (display.empty()) {
        const char* fromEnvironment = std::getenv("DISPLAY");
        if (!fromEnvironment || !*fromEnvironment) return std::nullopt;
    }
    auto connection = XcbConnection::open(display);
    if (!connection) return std::nullopt;
    X11Desktop desktop;
    desktop.screenCapture = std::make_shared<X11ScreenCapture>(*connection);
    if (auto events = X11EventPoster::make(*connection, {}))
        desktop.events = std::move(*events);
    else
        desktop.events = std::make_shared<NoEventPoster>();
    desktop.workspace = std::make_shared<X11Workspace>(*connection, std::move(names));
    if (auto clipboard = X11Clipboard::make(display))
        desktop.clipboard = std::move(*clipboard);
    else
        desktop.clipboard = std::make_shared<NoClipboard>();
    return desktop;
}

}  // namespace daridu::x11
