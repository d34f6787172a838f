#pragma once
// The user's Trash as freedesktop.org desktops keep it: the item under files/, and beside it in
// info/ a .trashinfo with its original path and deletion date, so the desktop can restore it.

#include <string>

#include "platform/Trash.hpp"

namespace daridu {

class FreedesktopTrash final : public Trash {
  public:
    // `directory` is the Trash folder itself, normally $XDG_DATA_HOME/Trash. Links on its path
    // are followed as they are now; one that appears on it later is refused, so that nobody can
    // redirect what goes into the Trash by swapping a folder for a link.
    explicit FreedesktopTrash(std::string directory);
    static std::string defaultPath();

    Result<std::string> recycle(const TrashItem& item) override;

    // The name the n-th item called `name` gets (n from 2): "notes.txt" -> "notes.2.txt".
    static std::string numberedName(const std::string& name, int n);
    // The original path as a .trashinfo "Path=" value: percent-encoded, separators kept.
    static std::string encodePath(const std::string& path);

  private:
    std::string directory_;  // as configured: the paths reported
    std::string resolved_;   // with the links it had when the agent started resolved
};

}  // namespace daridu
