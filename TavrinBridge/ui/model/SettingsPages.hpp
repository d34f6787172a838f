#pragma once
// The system settings pages the views send the person to (to grant a permission), and what
// opens each one on a Linux desktop. macOS has one pane per privacy permission; a Linux
// desktop has no such panes, so each maps to the nearest page of the desktop's settings
// program: Accessibility to the accessibility page (where assistive technologies are enabled),
// the personal-data stores to the online accounts that feed them, screen capture and the
// control of other applications to the applications' permissions page. Where none of the
// commands can be started, the caller tells the person so.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace daridu::ui {

enum class SettingsPage {
    Calendars,
    Reminders,
    Contacts,
    ScreenCapture,
    Accessibility,
    Automation
};

// The macOS pane address of a page ("x-apple.systempreferences:...?Privacy_Calendars").
std::string_view paneAddress(SettingsPage page);

struct DesktopCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// Commands that open the page, the preferred first: GNOME Settings' panel, then KDE's System
// Settings module. The caller starts the first one that can be started.
std::vector<DesktopCommand> settingsPageCommands(SettingsPage page);

// What the panel says when no command could be started: "No settings page for Accessibility
// could be opened on this desktop."
std::string settingsPageUnavailableText(std::string_view rowTitle);

}  // namespace daridu::ui
