/*
 * Builds and removes the test sources. The constructor opens a registry, then commits a source
 * with a unique "daridu-test-" UID on the local backend under "local-stub". It then connects a
 * calendar, task or book client, retrying while the factories catch up. A failed step records a
 * test failure and returns with the later members empty. For that reason addComponents and
 * addContacts assert a client first, and the destructor removes the source only when the registry
 * returned it. GLib errors are reported and freed by one helper.
 */
#include "eds/EdsFixture.hpp"

namespace daridu::test {
namespace {

// Fails the running test with the GLib error's text.
bool succeeded(bool ok, GError* error, const char* what) {
    // On failure the GError is reported and freed here, so callers pass it in only once.
    if (ok) return true;
    ADD_FAILURE() << what << ": " << (error && error->message ? error->message : "no error");
    if (error) g_error_free(error);
    return false;
}

const char* extensionOf(SourceKind kind) {
    switch (kind) {
        case SourceKind::Calendar:
            return E_SOURCE_EXTENSION_CALENDAR;
        case SourceKind::TaskList:
            return E_SOURCE_EXTENSION_TASK_LIST;
        case SourceKind::AddressBook:
            return E_SOURCE_EXTENSION_ADDRESS_BOOK;
    }
    // Reached only for a value outside the three kinds.
    return "";
}

}  // namespace

TestSource::TestSource(SourceKind kind, std::string displayName) : kind_(kind) {
    CharsPtr uid(e_util_generate_uid());
    uid_ = std::string("daridu-test-") + uid.get();
    GError* error = nullptr;
    registry_.reset(e_source_registry_new_sync(nullptr, &error));
    if (!succeeded(registry_ != nullptr, error, "registry")) return;

    ObjectRef<ESource> scratch(e_source_new_with_uid(uid_.c_str(), nullptr, &error));
    if (!succeeded(scratch != nullptr, error, "new source")) return;
    e_source_set_display_name(scratch.get(), displayName.c_str());
    e_source_set_parent(scratch.get(), "local-stub");
    auto* backend = E_SOURCE_BACKEND(e_source_get_extension(scratch.get(), extensionOf(kind)));
    e_source_backend_set_backend_name(backend, "local");
    if (!succeeded(
            e_source_registry_commit_source_sync(registry_.get(), scratch.get(), nullptr, &error),
            error, "commit source"))
        return;
    source_.reset(e_source_registry_ref_source(registry_.get(), uid_.c_str()));
    if (!source_) {
        ADD_FAILURE() << "the registry does not list the new source";
        return;
    }

    // The factories learn of a new source from their own registry, a moment after ours: until
    // then a connection fails with "No such source", so it is tried again for a while.
    constexpr guint32 kDoNotWait = static_cast<guint32>(-1);
    EClient* client = nullptr;
    // Up to 100 attempts, sleeping 50ms only after a failed one, so the first try is immediate and
    // the whole wait is about five seconds. The error is cleared before each retry so connect gets
    // an empty GError slot.
    for (int attempt = 0; attempt < 100 && !client; ++attempt) {
        if (error) {
            g_clear_error(&error);
            g_usleep(50'000);
        }
        switch (kind) {
            case SourceKind::Calendar:
                client = e_cal_client_connect_sync(source_.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                   kDoNotWait, nullptr, &error);
                break;
            case SourceKind::TaskList:
                client = e_cal_client_connect_sync(source_.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS,
                                                   kDoNotWait, nullptr, &error);
                break;
            case SourceKind::AddressBook:
                client = e_book_client_connect_sync(source_.get(), kDoNotWait, nullptr, &error);
                break;
        }
    }
    // If every attempt failed, error holds the last attempt's error.
    if (succeeded(client != nullptr, error, "connect")) client_.reset(client);
}

TestSource::~TestSource() {
    // The client is dropped before its source is removed.
    client_.reset();
    if (source_) {
        GError* error = nullptr;
        succeeded(e_source_remove_sync(source_.get(), nullptr, &error), error, "remove source");
    }
}

void TestSource::addComponents(const std::vector<std::string>& icalendarTexts) {
    ASSERT_TRUE(client_);
    GSList* components = nullptr;
    for (const auto& textForm : icalendarTexts) {
        ICalComponent* component = i_cal_component_new_from_string(textForm.c_str());
        ASSERT_TRUE(component) << textForm;
        components = g_slist_prepend(components, component);
    }
    // Prepending and then reversing builds the list in the given order in linear time.
    components = g_slist_reverse(components);
    ObjectSList owned(components);
    GError* error = nullptr;
    GSList* uids = nullptr;
    // The UIDs of the created objects are not needed, so the returned list is freed element by
    // element.
    succeeded(e_cal_client_create_objects_sync(calendarClient(), components,
                                               E_CAL_OPERATION_FLAG_NONE, &uids, nullptr, &error),
              error, "create objects");
    g_slist_free_full(uids, g_free);
}

void TestSource::addContacts(const std::vector<std::string>& vcards) {
    ASSERT_TRUE(client_);
    GSList* contacts = nullptr;
    // Not reversed, so the contacts are handed over in reverse of the given order.
    for (const auto& vcard : vcards)
        contacts = g_slist_prepend(contacts, e_contact_new_from_vcard(vcard.c_str()));
    ObjectSList owned(contacts);
    GError* error = nullptr;
    GSList* uids = nullptr;
    // As with components, the returned UIDs are only freed.
    succeeded(e_book_client_add_contacts_sync(bookClient(), contacts, E_BOOK_OPERATION_FLAG_NONE,
                                              &uids, nullptr, &error),
              error, "add contacts");
    g_slist_free_full(uids, g_free);
}

}  // namespace daridu::test
