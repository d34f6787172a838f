// A build without Evolution Data Server: calendars, tasks and contacts are not available.

#include "platform/linux/PersonalStores.hpp"

namespace daridu {
namespace {

constexpr const char* kReason = "This build of the agent has no Evolution Data Server support";

}  // namespace

std::shared_ptr<EventStore> linuxEventStore() {
    return std::make_shared<UnavailableEventStore>(kReason);
}

std::shared_ptr<ContactStore> linuxContactStore() {
    return std::make_shared<UnavailableContactStore>(kReason);
}

}  // namespace daridu
