#pragma once
// What the person types at the development service's prompt, read into a command, and the
// help text with the agent's whole action vocabulary.

#include <string>
#include <string_view>
#include <variant>

#include "base/DynamicValue.hpp"

namespace daridu::devservice {

struct PromptCommand {
    enum class Kind { Nothing, Help, Agents, Wait, Code, Action, Quit };
    Kind kind = Kind::Nothing;
    std::string word;   // Code: the code; Action: the action; Wait: the seconds, if given
    DynamicMap params;  // Action
};

// The command, or what is wrong with the line. A line that is neither a command word nor an
// action (a word with a dot) counts as a pairing code.
std::variant<PromptCommand, std::string> parsePromptLine(std::string_view line);

std::string helpText();

}  // namespace daridu::devservice
