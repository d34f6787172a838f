// The Linux calendars, task lists and address books on Evolution Data Server. Both stores share
// one session: one registry and one set of clients for the agent's run, made on first use.

#include <mutex>

#include "platform/linux/PersonalStores.hpp"
#include "platform/linux/eds/EdsContactStore.hpp"
#include "platform/linux/eds/EdsEventStore.hpp"

namespace daridu {
namespace {

std::shared_ptr<eds::EdsSession> sharedSession() {
    static std::weak_ptr<eds::EdsSession> shared;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto session = shared.lock();
    if (!session) {
        session = std::make_shared<eds::EdsSession>();
        shared = session;
    }
    return session;
}

}  // namespace

std::shared_ptr<EventStore> linuxEventStore() {
    return std::make_shared<eds::EdsEventStore>(sharedSession());
}

std::shared_ptr<ContactStore> linuxContactStore() {
    return std::make_shared<eds::EdsContactStore>(sharedSession());
}

}  // namespace daridu
