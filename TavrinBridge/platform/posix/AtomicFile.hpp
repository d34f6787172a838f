#pragma once
// Whole-file replacement that never leaves a half-written file: a temporary file in the same
// folder, flushed to disk, then renamed over the target. On failure the target is untouched and
// no temporary file is left behind.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/Result.hpp"

namespace daridu {

// Writes `content` to `path` (links in it followed: the agent's own files) with the given mode.
Status writeAtomically(const std::string& path, std::string_view content, mode_t mode);

// The same replacement for a person's file, `name` in the folder handle `folder`: the temporary
// file is made in that very folder and renamed there, so nothing is created anywhere else even if
// the folder is moved meanwhile. An existing target keeps its permission bits (and its owner
// where the system allows); a new file gets the mode new files get (0666 less the umask). A link
// at `name` is replaced, never followed.
Status replaceFileContents(int folder, const std::string& name, std::string_view content);

// Creates the folder and any missing parents with the given mode for the new ones.
Status makeFolders(const std::string& path, mode_t mode);

}  // namespace daridu
