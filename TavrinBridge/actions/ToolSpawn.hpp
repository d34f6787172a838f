#pragma once
// Starting a platform tool: its path and leading arguments from the tool table, then the
// arguments of this one call.

#include <string>
#include <vector>

#include "platform/ToolTable.hpp"
#include "platform/posix/ChildProcess.hpp"

namespace daridu {

SpawnOptions toolSpawnOptions(const ToolCommand& tool, std::vector<std::string> args = {});

}  // namespace daridu
