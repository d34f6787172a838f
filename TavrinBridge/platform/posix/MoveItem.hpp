#pragma once
// Moving an item to a new path without ever replacing what is already there.

#include <optional>
#include <string>

namespace daridu {

// Renames `from` to `to` when nothing exists at `to`; across file systems the item (a folder
// with all it holds) is copied and the original removed. Returns the system's description of
// the failure, or nothing on success; an item at `to` fails with "File exists".
std::optional<std::string> moveWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace daridu
