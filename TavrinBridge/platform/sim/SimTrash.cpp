#include "platform/sim/SimTrash.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace daridu::sim {

Result<std::string> SimTrash::recycle(const TrashItem& item) {
    if (folder_.empty()) return Error::fromErrno(ENOSYS);
    std::lock_guard lock(mutex_);
    // Unique by order of arrival, so that two items of one name never meet.
    const std::string target = folder_ + "/" + std::to_string(recycled_.size()) + "-" + item.name;
    if (::renameat(item.folder, item.name.c_str(), AT_FDCWD, target.c_str()) != 0)
        return Error::fromErrno(errno);
    recycled_.push_back(item.path);
    return target;
}

std::vector<std::string> SimTrash::recycled() const {
    std::lock_guard lock(mutex_);
    return recycled_;
}

}  // namespace daridu::sim
