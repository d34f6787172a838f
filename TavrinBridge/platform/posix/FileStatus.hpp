#pragma once
// The attributes of one file-system item, with its creation time where the system keeps one.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "base/Result.hpp"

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

// The attributes of the item an open handle refers to (any handle, also one that only names it).
Result<FileStatus> fileStatus(int fd);

// The attributes of `name` in the folder `folder`; with Links::Follow a link reports its target.
Result<FileStatus> fileStatusAt(int folder, const std::string& name, Links links);

}  // namespace daridu
