#pragma once
// The user's folders as the XDG base directory rules give them.

#include <string>

namespace daridu::xdg {

std::string homeDirectory();       // $HOME, else the account database
std::string configHome();          // $XDG_CONFIG_HOME, else ~/.config
std::string dataHome();            // $XDG_DATA_HOME, else ~/.local/share
std::string runtimeDirectory();    // $XDG_RUNTIME_DIR, else empty
std::string temporaryDirectory();  // $TMPDIR, else /tmp

inline constexpr const char* kAppFolder = "tavrin-daridu";

}  // namespace daridu::xdg
