#pragma once
// What daridu-agent was asked to do, read from its arguments.

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace daridu::cli {

struct Command {
    enum class Kind { Run, Pair, Status, Unpair, Get, Set, Help };
    Kind kind = Kind::Run;
    std::string key;    // get (empty: every setting), set
    std::string value;  // set
    bool yes = false;   // --yes: no confirmation question
};

// The command, or the text saying what is wrong with the arguments (argv[0] excluded).
std::variant<Command, std::string> parseCommandLine(std::span<const std::string_view> args);

std::string usageText();

}  // namespace daridu::cli
