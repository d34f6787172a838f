#pragma once
// Builds the operations of every action family on one platform.

#include "core/ActionHandlers.hpp"
#include "core/Timings.hpp"
#include "platform/Platform.hpp"

namespace daridu {

// The returned handlers own their families: destroying the last copy ends what the families
// still hold (keep-awake process, shell sessions).
ActionHandlers makeActionHandlers(const Platform& platform, const Timings& timings);

}  // namespace daridu
