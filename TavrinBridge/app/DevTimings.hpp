#pragma once
// The developer option DARIDU_DEV_TIMINGS: shorter fixed waits for trying the agent out and
// for tests that run it as a child process. Not for normal use.

#include <string>
#include <string_view>
#include <vector>

#include "core/Timings.hpp"

namespace daridu::cli {

// "ping=500ms,reconnect=2s" applied over `base`; entries that do not read are reported in
// `problems` and ignored.
Timings applyDevTimings(Timings base, std::string_view settings,
                        std::vector<std::string>& problems);

// The base timings with the environment's DARIDU_DEV_TIMINGS applied (problems logged).
Timings timingsFromEnvironment(Timings base = {});

}  // namespace daridu::cli
