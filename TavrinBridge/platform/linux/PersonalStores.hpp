#pragma once
// The Linux calendars, task lists and address books: stores that load the Evolution Data
// Server module (platform/linux/eds/) on first use when the build has it, else stores that say
// they are unavailable.

#include <memory>

#include "platform/ContactStore.hpp"
#include "platform/EventStore.hpp"

namespace daridu {

std::shared_ptr<EventStore> linuxEventStore();
std::shared_ptr<ContactStore> linuxContactStore();

}  // namespace daridu
