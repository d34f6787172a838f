#pragma once
// Whole-file replacement that never leaves a half-written file: a temporary file in the same
// folder, flushed to disk, then renamed over the target.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace daridu {

// Returns the system's description of the failure, or nothing on success. On failure the
// target is untouched and no temporary file is left behind.
std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view content,
                                               mode_t mode);

// The same replacement for a user's own file: an existing target keeps its permission bits (and
// its owner where the system allows), a new file gets the mode new files get (0666 less the
// umask). The parent folder must exist; it is never created.
std::optional<std::string> replaceFileContents(const std::string& path, std::string_view content);

// Creates the folder and any missing parents with the given mode for the new ones.
std::optional<std::string> makeDirectories(const std::string& path, mode_t mode);

// Reads a whole file; nothing with errno set when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

}  // namespace daridu
