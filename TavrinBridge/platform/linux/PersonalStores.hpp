#pragma once
// The Linux calendars, task lists and address books. Built on Evolution Data Server when the
// build has it (platform/linux/eds/), else stores that say they are unavailable
// (platform/linux/noeds/): CMake picks one of the two source lists.

#include <memory>

#include "platform/ContactStore.hpp"
#include "platform/EventStore.hpp"

namespace daridu {

std::shared_ptr<EventStore> linuxEventStore();
std::shared_ptr<ContactStore> linuxContactStore();

}  // namespace daridu
