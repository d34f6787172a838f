#pragma once
// Whether the desktop's accessibility bus answers and toolkit accessibility is switched on: what
// "trusted" means on Linux, where no per-application permission exists. Asked over the session
// bus (org.a11y.Bus GetAddress, then org.a11y.Status IsEnabled) with short time limits. It only
// reads: turning accessibility on is the person's choice, made in the desktop's settings.

#include <gio/gio.h>

#include <chrono>
#include <mutex>
#include <string>

#include "base/Result.hpp"
#include "platform/linux/GLibPointers.hpp"

namespace daridu::atspi {

class BusProbe {
  public:
    explicit BusProbe(std::chrono::milliseconds callLimit) : callLimit_(callLimit) {}

    // Ok when the bus answers and accessibility is enabled; else why not. Thread-safe.
    Status probe();

  private:
    // The session bus connection, made once it can be; null when there is no session bus.
    GDBusConnection* session(std::string& why);

    const std::chrono::milliseconds callLimit_;
    std::mutex mutex_;
    ObjectRef<GDBusConnection> session_;
};

// The session bus address the environment gives (DBUS_SESSION_BUS_ADDRESS, else the user's
// $XDG_RUNTIME_DIR/bus socket); empty when there is none. Never starts a bus of its own (GIO
// and libdbus would spawn dbus-launch on an X display when no address is set).
std::string sessionBusAddress();

}  // namespace daridu::atspi
