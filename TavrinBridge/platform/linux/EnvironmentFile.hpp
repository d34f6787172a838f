#pragma once
// Files of shell-style assignments (KEY=value, values optionally quoted), such as
// /etc/os-release and /etc/machine-info.

#include <optional>
#include <string>
#include <string_view>

namespace daridu {

// The value of `key` in such a text: quotes removed and, inside double quotes, the escapes
// \" \\ \$ \` undone. None when the key is not assigned.
std::optional<std::string> environmentFileValue(std::string_view text, std::string_view key);

}  // namespace daridu
