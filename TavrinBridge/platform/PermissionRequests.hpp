#pragma once
// What the first-run walk-through and the panel's permission rows ask of the system: access to
// the personal-data stores (calendar events, reminders, contacts) and whether another
// application can be driven by a script (the app probes). Until a script engine backs it, the
// refusing implementation below answers every request "no".

#include <functional>
#include <string_view>

#include "platform/PlatformService.hpp"

namespace daridu {

enum class DataStore { Events, Reminders, Contacts };

class PermissionRequests : public PlatformService {
  public:
    // Asks for access to one store (the system may show a prompt). `done` runs once, on any
    // thread, with whether access was granted; a failed request answers false.
    virtual void requestAccess(DataStore store, std::function<void(bool granted)> done) = 0;
    // Compiles and runs a one-line script source; true when it ran without an error. Blocks
    // (a prompt may hold it up for as long as the person takes): call it off the UI and the
    // main loop.
    virtual bool runProbe(std::string_view source) = 0;
};

// A system without these services: every request refused, every probe false.
class RefusingPermissionRequests final : public PermissionRequests {
  public:
    bool isAvailable() const override { return false; }
    void requestAccess(DataStore, std::function<void(bool)> done) override { done(false); }
    bool runProbe(std::string_view) override { return false; }
};

}  // namespace daridu
