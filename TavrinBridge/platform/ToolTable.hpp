#pragma once
// The system tools the actions run, per platform, in one place.

#include <string>
#include <vector>

namespace daridu {

struct ToolCommand {
    std::string path;
    std::vector<std::string> args;  // arguments that always come first
};

struct ToolTable {
    // Keeps the computer (display and system) awake for as long as it runs.
    ToolCommand keepAwake;
    // The user's shell. With its arguments ("-c") and one command line it runs that line;
    // started alone it reads commands from its standard input (the default session program).
    ToolCommand shell;

    // The system's file-name index search (locate family); an empty path means none. It is used
    // only while its database exists.
    ToolCommand fileIndex;
    std::string fileIndexDatabase;
    // Line-matching tools: ripgrep when installed (empty path otherwise), else the system grep.
    ToolCommand ripgrep;
    ToolCommand grep;
    // The directory walk with name patterns.
    ToolCommand find;

    // The secure store's command-line client (secret-tool of the Secret Service); an empty path
    // when none is installed.
    ToolCommand secretTool;
};

}  // namespace daridu
