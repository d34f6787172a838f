#pragma once
// The attributes of one file-system item, with its creation time where the system keeps one.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <variant>

namespace daridu {

struct FileStatus {
    mode_t mode = 0;  // type and permission bits
    std::int64_t size = 0;
    uid_t owner = 0;
    gid_t group = 0;
    timespec modified{};
    std::optional<timespec> created;
};

enum class Links { Follow, DoNotFollow };

// The item's attributes, or the errno value of the failure.
std::variant<FileStatus, int> fileStatus(const std::string& path, Links links);

}  // namespace daridu
