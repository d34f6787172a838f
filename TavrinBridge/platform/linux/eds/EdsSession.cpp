/*
 * Holds the EDS registry and a cache of connected clients keyed by source UID, kind and, for
 * calendars, zone location. Making the registry or a client runs as a job on a GLibThread started
 * on first use; each lookup checks the cache under mutex_, then checks again inside the job, so
 * callers racing for one key make one client. A backend-died signal evicts that client, and the
 * destructor disconnects and drops everything on the GLib thread.
 */
#include "platform/linux/eds/EdsSession.hpp"

#include <algorithm>

namespace daridu::eds {
namespace {

// Opening a client without waiting for its backend to come online: an offline remote
// calendar still answers from its cache. (0 would wait for ever, any other count stalls each
// connection by that many seconds.)
constexpr guint32 kDoNotWaitForConnected = static_cast<guint32>(-1);

// The newline keeps the UID apart from the kind, e.g. UID "abc" for a book gives "abc\nbook".
std::string clientKey(ESource* source, std::string_view kind) {
    return text(e_source_get_uid(source)) + "\n" + std::string(kind);
}

}  // namespace

EdsSession::EdsSession(std::function<TimeZone()> zone) : zone_(std::move(zone)) {}

// Handlers are disconnected before the cache is cleared, so no backend-died signal can reach this
// session once it is gone.
EdsSession::~EdsSession() {
    if (!thread_) return;  // EDS was never used
    // Signals are disconnected and references dropped where the objects live.
    thread_->run([this] {
        std::lock_guard lock(mutex_);
        for (auto& [key, client] : clients_)
            g_signal_handlers_disconnect_by_data(client.get(), this);
        clients_.clear();
        registry_.reset();
    });
}

// call_once makes the thread exactly once even when first uses race.
GLibThread& EdsSession::thread() {
    std::call_once(threadStarted_, [this] { thread_.emplace(); });
    return *thread_;
}

// A failure leaves registry_ null, so the next call tries to connect again.
Result<ESourceRegistry*> EdsSession::registry() {
    {
        std::lock_guard lock(mutex_);
        if (registry_) return registry_.get();
    }
    std::optional<Error> failure;
    thread().run([&] {
        std::lock_guard lock(mutex_);
        if (registry_) return;
        GError* error = nullptr;
        ESourceRegistry* made = e_source_registry_new_sync(nullptr, &error);
        if (!made) {
            failure = describe(error, "Evolution Data Server did not answer");
            if (error) g_error_free(error);
            return;
        }
        registry_.reset(made);
    });
    if (failure) return *failure;
    std::lock_guard lock(mutex_);
    return registry_.get();
}

// The sort key is display name, a newline, then UID, so equal names order by UID; since a newline
// sorts before a space, "Work" comes before "Work 2". Each source gets its own reference before
// the listed GList is released.
std::vector<ObjectRef<ESource>> EdsSession::enabledSources(ESourceRegistry* registry,
                                                           const char* extension) {
    ObjectList listed(e_source_registry_list_enabled(registry, extension));
    std::vector<std::pair<std::string, ObjectRef<ESource>>> named;
    for (GList* link = listed.get(); link; link = link->next) {
        auto* source = static_cast<ESource*>(link->data);
        CharsPtr name(e_source_dup_display_name(source));
        named.emplace_back(text(name.get()) + "\n" + text(e_source_get_uid(source)),
                           addRef(source));
    }
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ObjectRef<ESource>> sources;
    sources.reserve(named.size());
    for (auto& entry : named) sources.push_back(std::move(entry.second));
    return sources;
}

// UTC names map straight to UTC; any other name missing from the built-in table falls back to UTC
// as well.
ICalTimezone* EdsSession::personsZone() {
    const TimeZone zone = zone_();
    const std::string name(zone.name());
    if (name == "UTC" || name == "Etc/UTC") return i_cal_timezone_get_utc_timezone();
    ICalTimezone* builtin = i_cal_timezone_get_builtin_timezone(name.c_str());
    return builtin ? builtin : i_cal_timezone_get_utc_timezone();
}

// The zone is read before the lookup because its location is part of the key: a move from
// Europe/Paris to Asia/Tokyo misses the cache and connects anew, while the Paris client stays
// cached.
Result<ObjectRef<ECalClient>> EdsSession::calendarClient(ESource* source,
                                                         ECalClientSourceType type) {
    ICalTimezone* zone = personsZone();
    // A client keeps the zone it was opened with, so a change of zone opens another.
    const std::string key = clientKey(source, std::to_string(static_cast<int>(type)) + " " +
                                                  text(i_cal_timezone_get_location(zone)));
    {
        std::lock_guard lock(mutex_);
        if (auto found = clients_.find(key); found != clients_.end())
            return addRef(E_CAL_CLIENT(found->second.get()));
    }
    std::optional<Error> failure;
    ObjectRef<ECalClient> client;
    thread().run([&] {
        {
            std::lock_guard lock(mutex_);
            if (auto found = clients_.find(key); found != clients_.end()) {
                client = addRef(E_CAL_CLIENT(found->second.get()));
                return;
            }
        }
        GError* error = nullptr;
        // Connecting on the GLib thread makes the client's signals dispatch there.
        EClient* made =
            e_cal_client_connect_sync(source, type, kDoNotWaitForConnected, nullptr, &error);
        if (!made) {
            failure = describe(error);
            if (error) g_error_free(error);
            return;
        }
        // The zone is set before the client is handed out or cached, so no query sees it without
        // one.
        e_cal_client_set_default_timezone(E_CAL_CLIENT(made), zone);
        g_signal_connect(made, "backend-died", G_CALLBACK(onBackendDied), this);
        client = addRef(E_CAL_CLIENT(made));
        std::lock_guard lock(mutex_);
        clients_.emplace(key, ObjectRef<EClient>(made));
    });
    if (failure) return *failure;
    return client;
}

// Reads registry_ directly without calling registry(), so a registry must already have been made,
// as enumerateContacts() does first.
Result<ObjectRef<EBookClient>> EdsSession::bookClient(ESource* source) {
    const std::string key = clientKey(source, "book");
    {
        std::lock_guard lock(mutex_);
        if (auto found = clients_.find(key); found != clients_.end())
            return addRef(E_BOOK_CLIENT(found->second.get()));
    }
    std::optional<Error> failure;
    ObjectRef<EBookClient> client;
    thread().run([&] {
        {
            std::lock_guard lock(mutex_);
            if (auto found = clients_.find(key); found != clients_.end()) {
                client = addRef(E_BOOK_CLIENT(found->second.get()));
                return;
            }
        }
        GError* error = nullptr;
        // Direct read: queries and cursors read the book's own database in this process
        // (the factory still does every write); a book that cannot be read so is read over
        // D-Bus by the same client.
        EClient* made = e_book_client_connect_direct_sync(registry_.get(), source,
                                                          kDoNotWaitForConnected, nullptr, &error);
        if (!made) {
            failure = describe(error);
            if (error) g_error_free(error);
            return;
        }
        g_signal_connect(made, "backend-died", G_CALLBACK(onBackendDied), this);
        client = addRef(E_BOOK_CLIENT(made));
        std::lock_guard lock(mutex_);
        clients_.emplace(key, ObjectRef<EClient>(made));
    });
    if (failure) return *failure;
    return client;
}

// The session pointer is the data given when the signal was connected.
void EdsSession::onBackendDied(EClient* client, gpointer self) {
    static_cast<EdsSession*>(self)->forget(client);
}

// On the GLib thread: the next query connects afresh (the factory restarts the backend).
void EdsSession::forget(EClient* client) {
    // The handler goes first; then every cache entry holding this client is erased, dropping only
    // the cache's reference, so callers holding their own keep working.
    g_signal_handlers_disconnect_by_data(client, this);
    std::lock_guard lock(mutex_);
    std::erase_if(clients_, [client](const auto& entry) { return entry.second.get() == client; });
}

}  // namespace daridu::eds
