#pragma once
// How file attributes appear in results: kinds, timestamps, permission digits.

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <variant>

namespace daridu {

// ISO 8601 in UTC with the suffix Z and no fractional seconds: 2024-03-05T14:07:09Z.
std::string isoDate(const timespec& time);

// The permission bits (set-user-ID and the like included) in octal without a leading zero:
// "644", "755", "4755".
std::string permissionDigits(mode_t mode);

// Whether anything exists at the path, links followed.
bool itemExists(const std::string& path);
// "directory" when a directory exists at the path (links followed), else "file".
std::string_view entryType(const std::string& path);

// The whole content of a file, or the errno value of the failure (a folder gives EISDIR). A named
// pipe without a writer reads as empty instead of blocking.
std::variant<std::string, int> readFileBytes(const std::string& path);

// The system's description of an errno value.
std::string describeError(int err);

// The last path component.
std::string lastComponent(std::string_view path);

}  // namespace daridu
