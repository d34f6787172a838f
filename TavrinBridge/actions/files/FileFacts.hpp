#pragma once
// How file attributes appear in results: kinds, timestamps, permission digits.

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace daridu {

// ISO 8601 in UTC with the suffix Z and no fractional seconds: 2024-03-05T14:07:09Z.
std::string isoDate(const timespec& time);

// The permission bits (set-user-ID and the like included) in octal without a leading zero:
// "644", "755", "4755".
std::string permissionDigits(mode_t mode);

// "directory" or "file", as results name the kinds of items.
std::string_view kindOf(mode_t mode);

// The system's description of an errno value.
std::string describeError(int err);

// The last path component.
std::string lastComponent(std::string_view path);

}  // namespace daridu
