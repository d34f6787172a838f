#pragma once
// What daridu-agent was asked to do, read from its arguments.

#include <span>
#include <string>
#include <string_view>

#include "base/Result.hpp"

namespace daridu::cli {

struct Command {
    enum class Kind { Run, Pair, Status, Unpair, Get, Set, Help };
    Kind kind = Kind::Run;
    std::string key;    // get (empty: every setting), set
    std::string value;  // set
    bool yes = false;   // --yes: no confirmation question
};

// The command, or what is wrong with the arguments (argv[0] excluded).
Result<Command> parseCommandLine(std::span<const std::string_view> args);

std::string usageText();

}  // namespace daridu::cli
