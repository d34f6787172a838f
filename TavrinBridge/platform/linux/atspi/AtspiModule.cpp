// The AT-SPI module (daridu-atspi.so): the Accessibility service on AT-SPI2. The agent opens it
// on first use (platform/linux/LazyAccessibility.hpp); libatspi brings GLib and D-Bus with it,
// which the agent itself never links.

#include "platform/linux/ModuleAbi.hpp"
#include "platform/linux/atspi/AtspiAccessibility.hpp"

DARIDU_MODULE_EXPORT bool daridu_atspi_open(unsigned abiVersion,
                                            daridu::modules::AccessibilityServices* out) {
    using namespace daridu;
    if (abiVersion != modules::kAbiVersion || !out) return false;
    // Nothing may unwind into the agent through a C function.
    try {
        auto service = std::make_shared<atspi::AtspiAccessibility>();
        out->accessibility = service;
        out->applications = service;
        return true;
    } catch (...) {
        return false;
    }
}
