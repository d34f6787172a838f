// Linux: every file system answers SEEK_DATA and SEEK_HOLE (those that keep no holes report the
// whole file as data).

#include <unistd.h>

#include <cerrno>

#include "platform/posix/ReadFile.hpp"

namespace daridu {

std::optional<off_t> nextData(int fd, off_t offset) {
    const off_t at = ::lseek(fd, offset, SEEK_DATA);
    if (at >= 0) return at;
    if (errno == ENXIO) return std::nullopt;
    return offset;
}

std::optional<off_t> nextHole(int fd, off_t offset) {
    const off_t at = ::lseek(fd, offset, SEEK_HOLE);
    if (at >= 0) return at;
    return std::nullopt;
}

}  // namespace daridu
