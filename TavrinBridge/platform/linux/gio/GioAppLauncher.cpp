#include "platform/linux/gio/GioAppLauncher.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/linux/GLibPointers.hpp"
#include "platform/linux/gio/DesktopEntryNames.hpp"

namespace daridu {
namespace {

using AppInfo = ObjectRef<GAppInfo>;

// Text compared without letter case; none for text GLib cannot fold (not UTF-8, inner NUL).
std::optional<std::string> folded(std::string_view text) {
    if (text.find('\0') != std::string_view::npos ||
        !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    CharsPtr fold(g_utf8_casefold(text.data(), static_cast<gssize>(text.size())));
    return std::string(fold.get());
}

bool sameName(const char* candidate, const std::string& wanted) {
    if (!candidate) return false;
    const auto candidateFolded = folded(candidate);
    return candidateFolded && *candidateFolded == wanted;
}

// The installed application whose entry name or id (without ".desktop") is `name`.
AppInfo findApplication(const std::string& name) {
    const auto wanted = folded(name);
    if (!wanted) return nullptr;
    ObjectList all(g_app_info_get_all());
    for (GList* item = all.get(); item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        std::string id = g_app_info_get_id(info) ? g_app_info_get_id(info) : "";
        if (constexpr std::string_view suffix = ".desktop";
            id.size() > suffix.size() && id.ends_with(suffix))
            id.resize(id.size() - suffix.size());
        if (sameName(g_app_info_get_name(info), *wanted) || sameName(id.c_str(), *wanted))
            return AppInfo(G_APP_INFO(g_object_ref(info)));
    }
    return nullptr;
}

Result<int> launchFailure(GError* raw) {
    ErrorPtr error(raw);
    return Error{error && error->message ? error->message : "Could not start the application"};
}

// The program is this process's own child, reaped here when it ends. Left to GLib's double
// fork it would come back to this process (the child subreaper) as an orphan in its own process
// group, which the orphan reaper leaves alone, and stay a zombie until the agent ends.
void reapWhenEnded(GDesktopAppInfo*, GPid pid, gpointer) {
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread for the wait: the program still runs, and is reaped when the agent ends.
    }
}

bool launch(GAppInfo* app, GList* uris, GError** error) {
    if (!G_IS_DESKTOP_APP_INFO(app)) return g_app_info_launch_uris(app, uris, nullptr, error);
    return g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app), uris, nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
        reapWhenEnded, nullptr, error);
}

}  // namespace

Result<int> GioAppLauncher::launchApplication(const std::string& name) {
    AppInfo app = findApplication(name);
    if (!app) return 1;
    GError* error = nullptr;
    if (!launch(app.get(), nullptr, &error)) return launchFailure(error);
    return 0;
}

Result<int> GioAppLauncher::openUrl(const std::string& url, const std::string& application) {
    if (url.find('\0') != std::string::npos) return 1;
    GError* error = nullptr;
    if (application.empty()) {
        const char* scheme = g_uri_peek_scheme(url.c_str());
        AppInfo handler(scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr);
        if (handler) {
            GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
            if (!launch(handler.get(), &uris, &error)) return launchFailure(error);
            return 0;
        }
        if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
            ErrorPtr owned(error);
            return 1;  // nothing handles this URL
        }
        return 0;
    }
    AppInfo app = findApplication(application);
    if (!app) return 1;
    GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
    if (!launch(app.get(), &uris, &error)) return launchFailure(error);
    return 0;
}

std::optional<std::string> GioAppLauncher::applicationNameForWindowClass(
    const std::string& instance, const std::string& className) {
    return gio::desktopEntryName(instance, className);
}

}  // namespace daridu
