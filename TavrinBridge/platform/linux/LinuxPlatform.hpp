#pragma once
// Pieces of the Linux backend that other code (tests, the command line) names directly.

#include "platform/AppPaths.hpp"
#include "platform/ToolTable.hpp"

namespace daridu {

// Paths of the system tools found on this machine.
ToolTable linuxToolTable();

// Where the agent keeps its settings, lock, control socket, credential file and login item, by
// the XDG base directory rules.
AppPaths linuxAppPaths();

}  // namespace daridu
