#include "Commands.hpp"

#include "base/Json.hpp"
#include "core/ActionTable.hpp"

namespace daridu::devservice {
namespace {

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::variant<PromptCommand, std::string> parsePromptLine(std::string_view line) {
    line = trimmed(line);
    PromptCommand command;
    if (line.empty() || line.front() == '#') return command;
    const auto space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : trimmed(line.substr(space));

    using Kind = PromptCommand::Kind;
    if (word == "help" || word == "?")
        command.kind = Kind::Help;
    else if (word == "agents")
        command.kind = Kind::Agents;
    else if (word == "quit" || word == "exit")
        command.kind = Kind::Quit;
    else if (word == "wait")
        command.kind = Kind::Wait, command.word = rest;
    else if (word == "pair")
        command.kind = Kind::Code, command.word = rest;
    else if (word.find('.') == std::string_view::npos)
        command.kind = Kind::Code, command.word = line;
    else {
        command.kind = Kind::Action;
        command.word = word;
        if (!rest.empty()) {
            const auto params = parseJson(rest);
            if (!params || !params->asMap())
                return "The parameters must be one JSON object, like {\"path\":\"~\"}.";
            command.params = *params->asMap();
        }
    }
    if (command.kind == Kind::Code && command.word.empty()) return "Which code? pair CODE";
    return command;
}

std::string helpText() {
    std::string text =
        "Commands:\n"
        "  ACTION [JSON]   send a request to the agent, e.g. files.list {\"path\":\"~\"}\n"
        "  CODE            pair the waiting agent that shows this code (also: pair CODE)\n"
        "  agents          the connected agents and where requests go\n"
        "  wait [SECONDS]  wait until an agent is paired or authenticated (default 30)\n"
        "  help            this text\n"
        "  quit            end the service (also Ctrl-D)\n"
        "\nThe agent's actions (what it asks of the person's settings before running one):\n";
    for (const auto& row : actionTable()) {
        std::string line = "  " + std::string(row.action);
        line.resize(std::max<std::size_t>(line.size() + 1, 33), ' ');
        std::string gates;
        if (row.toggle) gates = std::string(toggleKey(*row.toggle));
        if (!row.unrestrictedMessage.empty())
            gates += std::string(gates.empty() ? "" : ", ") + "unrestrictedMode";
        text += line + (gates.empty() ? "-" : gates) + "\n";
    }
    text +=
        "\nChange a setting of a running agent with daridu-agent set KEY VALUE (with the agent's "
        "own environment).\n";
    return text;
}

}  // namespace daridu::devservice
