#pragma once
// Display names of applications by their X window class, from the installed desktop entries:
// the entry whose StartupWMClass is the class or instance, else the one whose desktop-file id
// is (letter case aside); none when no entry matches.

#include <optional>
#include <string>

namespace daridu::gio {

std::optional<std::string> desktopEntryName(const std::string& instance,
                                            const std::string& className);

}  // namespace daridu::gio
