#pragma once
// The rule that confines every file action to the user's home directory: tilde expansion, link
// resolution and standardisation, then a test on the resolved text.

#include <optional>
#include <string>
#include <string_view>

namespace daridu {

inline constexpr std::string_view kAccessDenied =
    "Access denied: path must be within your home directory";

struct PathCheck {
    bool valid = false;
    std::string resolved;  // filled in whether or not the path is valid
    std::optional<std::string> error;
};

// "~" and "~/..." stand for `home`, "~name" and "~name/..." for that user's home directory.
// Anything else (and an unknown user) is returned unchanged.
std::string expandTilde(std::string_view path, std::string_view home);

// An absolute path with every symbolic link resolved and ".", ".." and repeated separators
// removed. Parts that do not exist (yet) are kept as written, so a new file is resolved through
// its existing parent. A relative path is only standardised; it stays relative. A link loop (more
// than 40 links) gives the empty text, which lies nowhere.
std::string resolvePath(std::string_view path);

// True when `resolved` is `home` itself or lies below it ("/home/ann" does not hold
// "/home/anna").
bool isWithinHome(std::string_view resolved, std::string_view home);

// The whole rule; `resolvedHome` is the home directory as resolvePath gives it and `home` as the
// system reports it (for tilde expansion). A path holding a NUL byte is refused.
PathCheck checkPath(std::string_view path, std::string_view home, std::string_view resolvedHome);

}  // namespace daridu
