#pragma once
// What the agent and its loadable backends agree on. The backends that bring many libraries
// with them (GIO for launching, Evolution Data Server for calendars and contacts) are modules
// opened on first use, so that an agent nobody asks for those never loads them.
//
// A module exports one C function, its factory: it takes the version of this agreement the
// agent was built with, refuses any other than its own (a module left behind by another build
// is never called through a different layout) and fills in the agent's own interfaces. Both
// sides are built from this tree by one compiler, so the C++ types below may cross.

#include <functional>
#include <memory>
#include <vector>

#include "base/Dates.hpp"
#include "platform/Accessibility.hpp"
#include "platform/AppLauncher.hpp"
#include "platform/ContactStore.hpp"
#include "platform/EventStore.hpp"
#include "platform/Workspace.hpp"

namespace daridu::modules {

// Raised whenever a type below, or an interface it names, changes.
inline constexpr unsigned kAbiVersion = 2;

// The calendars, task lists and address books, sharing one connection to their service.
struct PersonalStores {
    std::shared_ptr<EventStore> events;
    std::shared_ptr<ContactStore> contacts;
};

struct PersonalStoresOptions {
    // The person's time zone, asked on each calendar query; empty: the system's setting.
    std::function<TimeZone()> zone;
};

inline constexpr const char* kEdsModule = "daridu-eds.so";
inline constexpr const char* kEdsFactory = "daridu_eds_open";
// True when `out` was filled in; false when `abiVersion` is not the module's own or the stores
// could not be made.
using EdsFactory = bool(unsigned abiVersion, const PersonalStoresOptions* options,
                        PersonalStores* out);

inline constexpr const char* kGioModule = "daridu-gio.so";
inline constexpr const char* kGioFactory = "daridu_gio_open";
using GioFactory = bool(unsigned abiVersion, std::shared_ptr<AppLauncher>* out);

// The desktop's applications as the Accessibility service sees them, named by their
// accessible (AT-SPI) application name, each with its process id.
class AccessibleApplications {
  public:
    virtual ~AccessibleApplications() = default;
    virtual std::vector<RunningApplication> applications() = 0;
};

// The Accessibility service on AT-SPI, and its list of applications (one object may be both).
struct AccessibilityServices {
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<AccessibleApplications> applications;
};

inline constexpr const char* kAtspiModule = "daridu-atspi.so";
inline constexpr const char* kAtspiFactory = "daridu_atspi_open";
using AtspiFactory = bool(unsigned abiVersion, AccessibilityServices* out);

}  // namespace daridu::modules

// The factories' own declarations, exported from their modules with C names.
#define DARIDU_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
