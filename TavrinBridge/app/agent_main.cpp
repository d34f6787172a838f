// daridu-agent: the headless agent and its command line (see --help).

#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/Commands.hpp"

int main(int argc, char** argv) {
    // A peer or child that goes away must never end the agent through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = daridu::cli::parseCommandLine(args);
    if (!parsed) {
        std::cerr << "daridu-agent: " << parsed.error().description
                  << "\nTry 'daridu-agent --help'.\n";
        return 2;
    }
    const auto& command = *parsed;
    using Kind = daridu::cli::Command::Kind;
    switch (command.kind) {
        case Kind::Help:
            std::cout << daridu::cli::usageText();
            return 0;
        case Kind::Run:
        case Kind::Pair:
            return daridu::cli::runAgent(command);
        default:
            return daridu::cli::runClientCommand(command);
    }
}
