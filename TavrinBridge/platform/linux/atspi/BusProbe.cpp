/*
 * Tells whether the accessibility bus answers and toolkit accessibility is on, over a session bus
 * connection found from the environment. probe() holds the mutex, gets or remakes the cached
 * connection through session(), then makes two synchronous calls, GetAddress and a property Get of
 * IsEnabled, each bounded by callLimit_. Every GIO failure becomes an Error whose text starts with
 * what was being asked.
 */
#include "platform/linux/atspi/BusProbe.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace daridu::atspi {
namespace {

// Takes the GError over, so it is freed on every return; a null error still yields text, e.g. "the
// accessibility bus does not answer: no answer".
Error fromGError(GError* raw, std::string_view context) {
    ErrorPtr error(raw);
    return Error{std::string(context) + ": " + (error ? error->message : "no answer")};
}

// Releases the reply variants on every early return from probe().
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace

// A set, non-empty variable wins; the runtime-dir fallback is used only when "bus" there exists
// and is a socket, so a plain file yields empty. E.g. "/run/user/1000" gives
// "unix:path=/run/user/1000/bus", since escaping leaves letters, digits and slashes unchanged.
std::string sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    CharsPtr escaped(g_dbus_address_escape_value(socket.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

// An open cached connection is reused; a closed one is dropped and rebuilt, so a restarted bus is
// reached again on the next probe. `why` is written only when null is returned.
GDBusConnection* BusProbe::session(std::string& why) {
    if (session_ && !g_dbus_connection_is_closed(session_.get())) return session_.get();
    session_.reset();
    const std::string address = sessionBusAddress();
    if (address.empty()) {
        why = "no session bus";
        return nullptr;
    }
    GError* error = nullptr;
    // As a message-bus connection it registers with the bus before any call goes out.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* made =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, &error);
    if (!made) {
        why = fromGError(error, "the session bus does not answer").description;
        return nullptr;
    }
    // Ending the agent is the agent's business, not a lost bus's.
    g_dbus_connection_set_exit_on_close(made, FALSE);
    session_.reset(made);
    return made;
}

// The mutex keeps session_ from being replaced while another caller is using it.
Status BusProbe::probe() {
    std::lock_guard lock(mutex_);
    std::string why;
    GDBusConnection* bus = session(why);
    if (!bus) return Error{why};
    // The limit is passed to GDBus in milliseconds, e.g. a 500 ms limit becomes 500.
    const int limit = static_cast<int>(callLimit_.count());
    GError* error = nullptr;
    VariantPtr address(g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, limit, nullptr, &error));
    // The address itself is discarded: only whether the bus answered matters.
    if (!address) return fromGError(error, "the accessibility bus does not answer");
    VariantPtr enabled(g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, limit, nullptr, &error));
    if (!enabled) return fromGError(error, "the accessibility status cannot be read");
    // The inner variant comes back with its own reference, released by `inner`; a missing or
    // non-boolean value counts as off.
    GVariant* raw = nullptr;
    g_variant_get(enabled.get(), "(v)", &raw);
    VariantPtr inner(raw);
    const bool on = inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_BOOLEAN) &&
                    g_variant_get_boolean(inner.get());
    if (!on) return Error{"toolkit accessibility is switched off (org.a11y.Status IsEnabled)"};
    return {};
}

}  // namespace daridu::atspi
