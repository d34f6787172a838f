#pragma once
// The agent's link to Evolution Data Server, shared by the event and contact stores: the
// source registry, made on first use and kept once it answers, and one connected client per
// calendar, task list and address book, kept until its backend dies.
//
// Threads: every EDS object is made on one GLibThread, so that its signals are dispatched
// there. The blocking queries (…_sync calls on a client) run on the handler's own worker
// thread: EClient's synchronous calls are D-Bus method calls through a GDBusProxy, which may
// be used from any thread. The caches below are guarded by a mutex; a client handed out holds
// its own reference, so an eviction never pulls it from under a running query.

#include <libebook/libebook.h>
#include <libecal/libecal.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Dates.hpp"
#include "base/Result.hpp"
#include "platform/linux/eds/GLibPointers.hpp"
#include "platform/linux/eds/GLibThread.hpp"

namespace daridu::eds {

class EdsSession {
  public:
    // `zone` gives the person's time zone, asked on each calendar query.
    explicit EdsSession(std::function<TimeZone()> zone = [] { return TimeZone::user(); });
    ~EdsSession();
    EdsSession(const EdsSession&) = delete;
    EdsSession& operator=(const EdsSession&) = delete;

    // The registry, connected on the first call that succeeds; the error says why EDS could not
    // be reached (not running, not installed, no session bus).
    Result<ESourceRegistry*> registry();

    // The enabled sources with `extension` (E_SOURCE_EXTENSION_CALENDAR, ...), by display name.
    std::vector<ObjectRef<ESource>> enabledSources(ESourceRegistry* registry,
                                                   const char* extension);

    // A connected client for `source`; calendars and task lists get the person's zone (as it
    // is now) for times without a zone of their own.
    Result<ObjectRef<ECalClient>> calendarClient(ESource* source, ECalClientSourceType type);
    Result<ObjectRef<EBookClient>> bookClient(ESource* source);

    // The person's zone as the calendar library knows it (UTC when it does not).
    ICalTimezone* personsZone();

  private:
    static void onBackendDied(EClient* client, gpointer self);
    void forget(EClient* client);

    // The GLib thread, started by the first use of EDS.
    GLibThread& thread();

    std::function<TimeZone()> zone_;
    std::once_flag threadStarted_;
    std::optional<GLibThread> thread_;
    std::mutex mutex_;
    ObjectRef<ESourceRegistry> registry_;
    // By source UID, client kind and (for calendars) zone name.
    std::map<std::string, ObjectRef<EClient>> clients_;
};

}  // namespace daridu::eds
