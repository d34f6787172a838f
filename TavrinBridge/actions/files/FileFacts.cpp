/*
 * Turns stat fields and errno values into the text that results show: timestamps without
 * fractions, octal permission bits, the item kind, error descriptions and last path components.
 */
#include "actions/files/FileFacts.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "base/Dates.hpp"
#include "base/Result.hpp"

namespace daridu {

std::string isoDate(const timespec& time) {
    return formatIsoUtc(SystemTime(std::chrono::seconds(time.tv_sec)));
}

std::string permissionDigits(mode_t mode) {
    char text[16];
    // Masking with 07777 drops the file-type bits, so a regular file's mode 0100644 prints as
    // "644".
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string_view kindOf(mode_t mode) {
    return S_ISDIR(mode) ? "directory" : "file";
}

std::string describeError(int err) {
    return Error::fromErrno(err).description;
}

std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace daridu
