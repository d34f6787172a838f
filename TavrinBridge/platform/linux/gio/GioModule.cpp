// The GIO module (daridu-gio.so): applications and URLs opened through GIO. The agent opens it
// on the first launch or URL request (platform/linux/LazyAppLauncher.hpp).

#include <exception>

#include "platform/linux/ModuleAbi.hpp"
#include "platform/linux/gio/GioAppLauncher.hpp"

DARIDU_MODULE_EXPORT bool daridu_gio_open(unsigned abiVersion,
                                          std::shared_ptr<daridu::AppLauncher>* out) {
    using namespace daridu;
    if (abiVersion != modules::kAbiVersion || !out) return false;
    // Nothing may unwind into the agent through a C function.
    try {
        *out = std::make_shared<GioAppLauncher>();
        return true;
    } catch (...) {
        return false;
    }
}
