#pragma once
// Pieces of the Linux backend that other code (tests, the command line) names directly.

#include <string_view>

#include "platform/AppPaths.hpp"
#include "platform/ToolTable.hpp"

namespace daridu {

// What the screen, clipboard and input actions answer when the agent has no X11 display.
inline constexpr std::string_view kNoX11DisplayMessage =
    "This action needs an X11 display, and the agent has none: DISPLAY is not set or its X "
    "server does not answer. Start the agent in the desktop session (on Wayland, XWayland "
    "provides the display).";

// Paths of the system tools found on this machine.
ToolTable linuxToolTable();

// Where the agent keeps its settings, lock, control socket, credential file and login item, by
// the XDG base directory rules.
AppPaths linuxAppPaths();

}  // namespace daridu
