#include "actions/files/HomeFolder.hpp"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix/OpenBeneath.hpp"

namespace daridu {

HomeFolder::HomeFolder(std::string path)
    : path_(std::move(path)),
      handle_(::open(path_.c_str(), namingFlags() | O_DIRECTORY | O_CLOEXEC)) {}

Result<std::string_view> HomeFolder::below(std::string_view resolved) const {
    if (path_.empty() || path_.front() != '/') return Error::fromErrno(ELOOP);
    if (resolved == path_) return std::string_view();
    if (resolved.size() <= path_.size() || !resolved.starts_with(path_) ||
        resolved[path_.size()] != '/')
        return Error::fromErrno(ELOOP);
    return resolved.substr(path_.size() + 1);
}

Result<UniqueFd> HomeFolder::open(std::string_view resolved, int flags, mode_t mode) const {
    const auto relative = below(resolved);
    if (!relative) return relative.error();
    if (handle_.valid()) return openBeneath(handle_.get(), *relative, flags, mode);
    const UniqueFd home(::open(path_.c_str(), namingFlags() | O_DIRECTORY | O_CLOEXEC));
    if (!home.valid()) return Error::fromErrno(errno);
    return openBeneath(home.get(), *relative, flags, mode);
}

Result<Place> HomeFolder::place(std::string_view resolved) const {
    const auto relative = below(resolved);
    if (!relative) return relative.error();
    if (relative->empty()) return Error::fromErrno(EINVAL);
    const auto slash = relative->rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : relative->substr(0, slash);
    const std::string_view name =
        slash == std::string_view::npos ? *relative : relative->substr(slash + 1);
    auto handle = open(folder.empty() ? path_ : path_ + "/" + std::string(folder),
                       namingFlags() | O_DIRECTORY);
    if (!handle) return handle.error();
    return Place{std::move(*handle), std::string(name)};
}

}  // namespace daridu
