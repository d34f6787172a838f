#pragma once
// Pieces of the Linux backend that other code (tests, the command line) names directly.

#include "platform/ToolTable.hpp"

namespace daridu {

// Paths of the system tools found on this machine.
ToolTable linuxToolTable();

}  // namespace daridu
