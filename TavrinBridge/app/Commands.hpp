#pragma once
// The two halves of daridu-agent's command line: running the agent, and the commands that
// read or change its state (through the running agent, or on the stored settings).

#include "app/CommandLine.hpp"

namespace daridu::cli {

// run and pair: the agent in the foreground until SIGINT or SIGTERM. Returns the exit code.
int runAgent(const Command& command);

// status, get, set, unpair. Returns the exit code.
int runClientCommand(const Command& command);

}  // namespace daridu::cli
