/*
 * Keeps the login item as an autostart desktop entry file. Registering writes the entry
 * atomically, with the executable quoted into Exec. Status reads the file back and counts a
 * disabled entry as absent. Unregistering deletes the file.
 */
#include "platform/linux/AutostartLoginItems.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/linux/XdgPaths.hpp"
#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ReadFile.hpp"

namespace daridu {
namespace {
// Desktop-entry Exec values quote arguments with double quotes and escape `"`, `` ` ``, `$`
// and `\` inside them.
std::string quoteExec(const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
        // Example: the path /opt/my$app is written as "/opt/my\$app", quotes included.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}
}  // namespace

AutostartLoginItems::AutostartLoginItems(std::string desktopFile, std::string executable)
    : desktopFile_(std::move(desktopFile)), executable_(std::move(executable)) {}

std::string AutostartLoginItems::defaultPath() {
    return xdg::configHome() + "/autostart/tavrin-daridu.desktop";
}

std::string AutostartLoginItems::entry() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tavrin Daridu\n"
           "Comment=Lets the Tavrin assistant work on this computer\n"
           "Exec=" +
           quoteExec(executable_) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItems::Status AutostartLoginItems::status() {
    const auto text = readWholeFile(desktopFile_);
    // Any failure to read answers NotRegistered, not only a missing file.
    if (!text) return Status::NotRegistered;
    // An entry the person disabled in their session settings counts as not registered.
    if (text->find("\nHidden=true") != std::string::npos ||
        text->find("\nX-GNOME-Autostart-enabled=false") != std::string::npos)
        return Status::NotRegistered;
    return Status::Enabled;
}

bool AutostartLoginItems::registerApp() {
    // The folder holding the entry is made private (0700) when it is missing, before the entry
    // goes in.
    const auto folder = desktopFile_.substr(0, desktopFile_.rfind('/'));
    if (!makeFolders(folder, 0700)) return false;
    return writeAtomically(desktopFile_, entry(), 0644).ok();
}

bool AutostartLoginItems::unregisterApp() {
    // An entry that is already gone counts as removed, so unregistering twice succeeds.
    return ::unlink(desktopFile_.c_str()) == 0 || errno == ENOENT;
}

}  // namespace daridu
