/*
 * Maps each SettingsPage to a macOS privacy-pane address and to commands that open the nearest
 * Linux desktop page. settingsPageCommands picks one GNOME panel and one KDE module per page. It
 * returns them as two commands, GNOME first, each with that single argument.
 */
#include "ui/model/SettingsPages.hpp"

namespace daridu::ui {

std::string_view paneAddress(SettingsPage page) {
    switch (page) {
        case SettingsPage::Calendars:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars";
        case SettingsPage::Reminders:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders";
        case SettingsPage::Contacts:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Contacts";
        case SettingsPage::ScreenCapture:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
        case SettingsPage::Accessibility:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
        case SettingsPage::Automation:
            return "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
    }
    // This is reached only for a value outside the enum, giving an empty address.
    return {};
}

std::vector<DesktopCommand> settingsPageCommands(SettingsPage page) {
    std::string gnome, kde;
    switch (page) {
        // The three personal-data stores share the online-accounts pages, and screen capture and
        // automation share the application-permission pages.
        case SettingsPage::Calendars:
        case SettingsPage::Reminders:
        case SettingsPage::Contacts:
            gnome = "online-accounts";
            kde = "kcm_kaccounts";
            break;
        case SettingsPage::ScreenCapture:
        case SettingsPage::Automation:
            gnome = "applications";
            kde = "kcm_app-permissions";
            break;
        case SettingsPage::Accessibility:
            gnome = "universal-access";
            kde = "kcm_access";
            break;
    }
    // The order sets the preference: the caller tries GNOME Settings before KDE System Settings.
    return {{"gnome-control-center", {gnome}}, {"systemsettings", {kde}}};
}

// The row title is inserted as given, for example "Calendar", into the sentence.
std::string settingsPageUnavailableText(std::string_view rowTitle) {
    return "No settings page for " + std::string(rowTitle) + " could be opened on this desktop.";
}

}  // namespace daridu::ui
