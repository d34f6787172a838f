#pragma once
// Owning handles for GLib values, each released by its own GLib function: object references,
// errors, strings and lists. Shared by the backends built on GLib (the GIO launcher, the
// Evolution Data Server stores).

#include <glib-object.h>

#include <memory>

namespace daridu {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// One reference to a GObject (ESource, ECalClient, ICalComponent, ...).
template <class T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

// Takes one more reference to `object`.
template <class T>
ObjectRef<T> addRef(T* object) {
    return ObjectRef<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct CharsFree {
    void operator()(gchar* text) const { g_free(text); }
};
using CharsPtr = std::unique_ptr<gchar, CharsFree>;

struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
// A GList of object references, as e_source_registry_list_enabled returns it.
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

struct ObjectSListFree {
    void operator()(GSList* list) const { g_slist_free_full(list, g_object_unref); }
};
// A GSList of object references (contacts, components).
using ObjectSList = std::unique_ptr<GSList, ObjectSListFree>;

}  // namespace daridu
