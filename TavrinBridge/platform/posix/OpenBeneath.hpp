#pragma once
// Opening a path below a folder handle without following any symbolic link and without leaving
// the folder. A path checked once and then opened this way is the object that was checked, even
// if someone swaps a folder on the way for a link in between.

#include <sys/types.h>

#include <string_view>

#include "base/Result.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {

// Opens `relative` below `folder` with the open(2) `flags` (O_CLOEXEC is always added). An empty
// path or "." is the folder itself. A symbolic link anywhere on the way, the last component
// included, and any way out of the folder ("..", a leading "/") fail with ELOOP, whatever the
// system reports for them.
Result<UniqueFd> openBeneath(int folder, std::string_view relative, int flags, mode_t mode = 0);

// The same through one open per component with O_NOFOLLOW, for systems (or kernels) without a
// single call that does it. `openBeneath` uses it where it has to.
Result<UniqueFd> openBeneathByWalk(int folder, std::string_view relative, int flags, mode_t mode);

// The flags of a handle that only names an item (a folder to reach things from, a file whose
// attributes are wanted): it needs no right to read the item itself where the system allows.
int namingFlags();

}  // namespace daridu
