// The Linux calendars, task lists and address books: proxies over the Evolution Data Server
// module, or, in a build without it, stores that say they are unavailable.

#include "platform/linux/PersonalStores.hpp"

#include <mutex>

#include "platform/linux/LazyPersonalStores.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu {
namespace {

#if DARIDU_WITH_EDS
// One module object for both stores, so that they share one connection to the service.
std::shared_ptr<PersonalStoresModule> sharedModule() {
    static std::weak_ptr<PersonalStoresModule> shared;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto module = shared.lock();
    if (!module) {
        module = std::make_shared<PersonalStoresModule>(moduleDirectory());
        shared = module;
    }
    return module;
}
#else
constexpr const char* kReason = "This build of the agent has no Evolution Data Server support";
#endif

}  // namespace

std::shared_ptr<EventStore> linuxEventStore() {
#if DARIDU_WITH_EDS
    return std::make_shared<LazyEventStore>(sharedModule());
#else
    return std::make_shared<UnavailableEventStore>(kReason);
#endif
}

std::shared_ptr<ContactStore> linuxContactStore() {
#if DARIDU_WITH_EDS
    return std::make_shared<LazyContactStore>(sharedModule());
#else
    return std::make_shared<UnavailableContactStore>(kReason);
#endif
}

}  // namespace daridu
