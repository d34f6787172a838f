#pragma once
// The user's Trash: items moved there can be restored from the desktop.

#include <string>

#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

// One item to move to the Trash, given by the folder that holds it: the item moved is the one in
// that folder, whatever its path names by the time it moves.
struct TrashItem {
    int folder = -1;   // a handle of the folder holding the item, borrowed for the call
    std::string name;  // the item's name in that folder
    std::string path;  // its full path, recorded so that the desktop can put it back
};

class Trash : public PlatformService {
  public:
    // Moves the item (a folder goes whole) into the Trash. Returns its new path there, or the
    // system's own description of what went wrong.
    virtual Result<std::string> recycle(const TrashItem& item) = 0;
};

}  // namespace daridu
