#pragma once
// The home directory as one open handle. Every path the rule accepted is reached from it without
// following any link, so the object used is the object that was checked: a folder swapped for a
// link to elsewhere after the check is refused (ELOOP), never followed. Links that were there when
// the rule resolved the path are no obstacle, since the resolved path no longer passes them.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/Result.hpp"
#include "platform/posix/OpenBeneath.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {

// An item by the folder that holds it and its name there.
struct Place {
    UniqueFd folder;  // a handle that names the folder
    std::string name;
};

class HomeFolder {
  public:
    // `path`: the home directory with its links resolved, as the rule tests paths against it.
    // The handle is opened here, once; while it cannot be, each use tries again.
    explicit HomeFolder(std::string path);

    const std::string& path() const { return path_; }
    bool isHome(std::string_view resolved) const { return resolved == path_; }

    // Opens `resolved`, a path the rule accepted, with the open(2) `flags`. ELOOP when something
    // on the way is (now) a link.
    Result<UniqueFd> open(std::string_view resolved, int flags, mode_t mode = 0) const;
    // The folder that holds `resolved`, reached the same way, and the name in it. The home
    // folder itself has none here (EINVAL).
    Result<Place> place(std::string_view resolved) const;
    // A handle of the home folder itself, which names it.
    Result<UniqueFd> handle() const { return open(path_, namingFlags()); }

  private:
    // The part of `resolved` below the home folder; ELOOP for anything not below it.
    Result<std::string_view> below(std::string_view resolved) const;

    std::string path_;
    UniqueFd handle_;
};

}  // namespace daridu
