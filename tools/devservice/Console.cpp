#include "Console.hpp"

#include <editline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>

namespace daridu::devservice {

Console::Console(std::string historyFile)
    : interactive_(::isatty(STDIN_FILENO) == 1), historyFile_(std::move(historyFile)) {
    if (!interactive_) return;
    using_history();
    stifle_history(500);
    if (!historyFile_.empty()) read_history(historyFile_.c_str());
}

Console::~Console() {
    if (!interactive_ || historyFile_.empty()) return;
    write_history(historyFile_.c_str());
    ::chmod(historyFile_.c_str(), 0600);
}

std::optional<std::string> Console::readLine(const std::string& prompt) {
    if (!interactive_) {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        return line;
    }
    {
        std::lock_guard lock(mutex_);
        promptShown_ = prompt;
    }
    const std::unique_ptr<char, decltype(&std::free)> raw(readline(prompt.c_str()), &std::free);
    {
        std::lock_guard lock(mutex_);
        promptShown_.reset();
    }
    if (!raw) {
        std::cout << "\n";
        return std::nullopt;
    }
    std::string line(raw.get());
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    return line;
}

void Console::print(const std::string& message) {
    const std::string_view text = std::string_view(message).substr(
        0, message.ends_with('\n') ? message.size() - 1 : message.size());
    std::lock_guard lock(mutex_);
    if (promptShown_) {
        // Clear the prompt line, write above it, and show the prompt again (what was typed so
        // far is still in the line being edited, though no longer shown).
        std::cout << "\r\033[K" << text << "\n" << *promptShown_ << std::flush;
        return;
    }
    std::cout << text << "\n" << std::flush;
}

}  // namespace daridu::devservice
