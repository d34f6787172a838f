/*
 * Scans the installed applications once and returns the name of the first desktop entry whose
 * StartupWMClass equals the window's class or instance, with ASCII letter case ignored. During the
 * same scan, the first entry whose id stem matches is remembered and is returned when no
 * StartupWMClass matched.
 */
#include "platform/linux/gio/DesktopEntryNames.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/linux/GLibPointers.hpp"

namespace daridu::gio {
namespace {

bool sameFolded(const char* a, const std::string& b) {
    // An empty wanted name never matches, so an empty class or instance cannot match an entry with
    // an empty StartupWMClass or id.
    return a && !b.empty() && g_ascii_strcasecmp(a, b.c_str()) == 0;
}

// The desktop-file id without its ".desktop".
std::string idStem(GAppInfo* app) {
    const char* id = g_app_info_get_id(app);
    std::string stem = id ? id : "";
    constexpr std::string_view kSuffix = ".desktop";
    // The strict greater-than keeps an id of just ".desktop" whole, so a non-empty id never gives
    // an empty stem.
    if (stem.size() > kSuffix.size() && stem.ends_with(kSuffix))
        stem.resize(stem.size() - kSuffix.size());
    return stem;
}

}  // namespace

std::optional<std::string> desktopEntryName(const std::string& instance,
                                            const std::string& className) {
    ObjectList apps(g_app_info_get_all());
    GAppInfo* byId = nullptr;
    for (GList* item = apps.get(); item; item = item->next) {
        auto* app = static_cast<GAppInfo*>(item->data);
        if (!G_IS_DESKTOP_APP_INFO(app)) continue;
        const char* wmClass = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(app));
        if (sameFolded(wmClass, className) || sameFolded(wmClass, instance))
            return std::string(g_app_info_get_name(app));
        const std::string stem = idStem(app);
        if (!byId && (sameFolded(stem.c_str(), className) || sameFolded(stem.c_str(), instance)))
            byId = app;
    }
    if (byId) return std::string(g_app_info_get_name(byId));
    return std::nullopt;
}

}  // namespace daridu::gio
