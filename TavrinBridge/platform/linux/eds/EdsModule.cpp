// The Evolution Data Server module (daridu-eds.so): the calendars, task lists and address books
// on one session, one registry and one set of clients for the agent's run, made on first use.
// The agent opens it on the first personal-data request (platform/linux/LazyPersonalStores.hpp).

#include <exception>

#include "platform/linux/ModuleAbi.hpp"
#include "platform/linux/eds/EdsContactStore.hpp"
#include "platform/linux/eds/EdsEventStore.hpp"

DARIDU_MODULE_EXPORT bool daridu_eds_open(unsigned abiVersion,
                                          const daridu::modules::PersonalStoresOptions* options,
                                          daridu::modules::PersonalStores* out) {
    using namespace daridu;
    if (abiVersion != modules::kAbiVersion || !out) return false;
    // Nothing may unwind into the agent through a C function.
    try {
        auto session = options && options->zone ? std::make_shared<eds::EdsSession>(options->zone)
                                                : std::make_shared<eds::EdsSession>();
        out->events = std::make_shared<eds::EdsEventStore>(session);
        out->contacts = std::make_shared<eds::EdsContactStore>(session);
        return true;
    } catch (...) {
        return false;
    }
}
