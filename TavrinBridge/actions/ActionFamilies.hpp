#pragma once
// Builds the operations of every action family on one platform.

#include <stop_token>

#include "core/ActionRegistry.hpp"
#include "core/Timings.hpp"
#include "platform/Platform.hpp"

namespace daridu {

// The returned registry owns the families: destroying the last copy ends what the families
// still hold (keep-awake process, shell sessions, what commands left running). A stop request
// (the agent is ending) ends the shell sessions and what commands left running at once; running
// handlers see it through their requests' stop tokens (ActionParams::stopToken).
ActionRegistry makeActionHandlers(const Platform& platform, const Timings& timings,
                                  std::stop_token stop = {});

}  // namespace daridu
