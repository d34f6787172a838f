#pragma once
// GLib helpers of the Evolution Data Server backend: the owning handles (platform/linux/
// GLibPointers.hpp), errors as the person reads them, and text GLib may give as null.

#include <glib-object.h>

#include <memory>
#include <string>

#include "base/Result.hpp"
#include "platform/linux/GLibPointers.hpp"

namespace daridu::eds {

// The error's message with a remote D-Bus error name taken off, as the person would read it.
inline Error describe(GError* error, std::string_view fallback = "Unknown error") {
    if (!error) return Error{std::string(fallback)};
    g_dbus_error_strip_remote_error(error);
    return Error{error->message ? error->message : std::string(fallback)};
}

// Text that GLib may give as null, as a string.
inline std::string text(const gchar* value) {
    return value ? std::string(value) : std::string();
}

}  // namespace daridu::eds
