/*
 * pipe2 sets O_CLOEXEC on both ends at creation, leaving no gap before an fcntl.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/Pipe.hpp"

namespace daridu {

Result<PipeEnds> makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error::fromErrno(errno);
    return PipeEnds{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace daridu
