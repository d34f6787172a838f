#pragma once
// Builds the operations of every action family on one platform.

#include <stop_token>

#include "core/ActionRegistry.hpp"
#include "core/Timings.hpp"
#include "platform/Platform.hpp"

namespace daridu {

// The returned registry owns the families: destroying the last copy ends what the families
// still hold (keep-awake process, shell sessions). A stop request makes running handlers
// return promptly (children ended, waits cut short) so that the agent can end at once.
ActionRegistry makeActionHandlers(const Platform& platform, const Timings& timings,
                                  std::stop_token stop = {});

}  // namespace daridu
