#pragma once
// Moving an item to a new place without ever replacing what is already there. Both ends are
// given as a folder handle and a name in it, so the item moved is the one in the folder that was
// checked, whatever happens to the folders' paths meanwhile.

#include <string>

#include "base/Result.hpp"

namespace daridu {

// Renames `fromName` in `fromFolder` to `toName` in `toFolder` when nothing is there; across file
// systems the item (a folder with all it holds, links as links) is copied and the original
// removed. An item at the target fails with EEXIST ("File exists").
Status moveWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                            const std::string& toName);

// The system's rename that refuses an existing target (EEXIST), and fails with EXDEV across file
// systems. One per system.
Status renameWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder,
                              const std::string& toName);

// Copies the item (a folder with all it holds, links as links, permission bits kept) to a new
// `toName` in `toFolder`; a partial copy is removed again. Never follows a link.
Status copyItem(int fromFolder, const std::string& fromName, int toFolder,
                const std::string& toName);

// Removes the item, a folder with all it holds, never following a link.
Status removeItem(int folder, const std::string& name);

}  // namespace daridu
