#include "platform/sim/SimTrash.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace daridu::sim {

std::variant<std::string, TrashFailure> SimTrash::recycle(const std::string& path) {
    if (folder_.empty()) return TrashFailure{std::strerror(ENOSYS)};
    std::lock_guard lock(mutex_);
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Unique by order of arrival, so that two items of one name never meet.
    const std::string target = folder_ + "/" + std::to_string(recycled_.size()) + "-" + name;
    if (std::rename(path.c_str(), target.c_str()) != 0) return TrashFailure{std::strerror(errno)};
    recycled_.push_back(path);
    return target;
}

std::vector<std::string> SimTrash::recycled() const {
    std::lock_guard lock(mutex_);
    return recycled_;
}

}  // namespace daridu::sim
