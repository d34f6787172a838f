#pragma once
// A pipe whose two ends are closed on exec, so that no child started meanwhile by another
// thread inherits them.

#include "base/Result.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu {

struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};

Result<PipeEnds> makePipe();

}  // namespace daridu
