#pragma once
// What the tray icon and its panel show for one state of the manager: the icon, which sections
// are visible, the rows with their bindings, and how a permission row presents itself. No
// toolkit here: the Qt views draw what these functions decide.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ActionTable.hpp"
#include "core/BridgeSnapshot.hpp"
#include "ui/model/SettingsPages.hpp"

namespace daridu::ui {

// The tray icon: a request is being handled, connected and idle, or neither.
enum class TrayState { Active, Connected, Disconnected };
TrayState trayState(const BridgeSnapshot& state);
// The symbol each state stands for ("eye.fill", "link.circle.fill", "link.circle").
std::string_view traySymbol(TrayState state);

enum class StatusMark { ActiveEye, ConnectedDot, DisconnectedDot };
enum class PairingSection { Hidden, PairButton, Code };

struct PanelLayout {
    StatusMark mark = StatusMark::DisconnectedDot;
    // "Tavrin is using: Files Read", while a request runs.
    std::optional<std::string> activityLine;
    PairingSection pairing = PairingSection::Hidden;
    bool showPaired = false;            // APPS rows, Computer Control, system rows
    bool showUnrestrictedRows = false;  // Files, Browser, Terminal
    bool showUnrestrictedHint = false;  // "Files, browser, and terminal access."
    bool showDisconnect = false;
};
PanelLayout panelLayout(const BridgeSnapshot& state);

// What is wrong with the connection, for a line in the panel: the server address does not read
// as a ws:// or wss:// URL, or the agent is paired or pairing but not connected (the manager
// keeps trying). Nothing when all is well or nothing is expected.
std::optional<std::string> connectionProblem(const BridgeSnapshot& state);
// "Not a ws:// or wss:// address", when the address does not read; for the settings window.
std::optional<std::string> serverAddressProblem(std::string_view serverUrl);

// Whether the permission behind a row is present; the panel makes only Granted and
// NeedsSystemSetting.
enum class PermissionState { Granted, CanRequest, NeedsSystemSetting };

enum class RowGroup { Apps, Unrestricted, System };
enum class RowBinding { Share, ScreenCapture, Accessibility, KeepAwake, LaunchAtLogin };
enum class Tint { Green, Orange };

struct PanelRow {
    std::string_view title;
    std::string_view symbol;  // the symbol name of the icon left of the title
    RowGroup group;
    RowBinding binding;
    Toggle toggle = Toggle::Mail;  // for RowBinding::Share
    Tint tint = Tint::Green;
    // The row's own settings page; otherwise the page of pageForTitle.
    std::optional<SettingsPage> page;
};
// Every row, top to bottom.
std::span<const PanelRow> panelRows();
// The settings page of a row title ("Calendar", "Reminders", "Contacts", "Screen Vision",
// "App Control"), or none.
std::optional<SettingsPage> pageForTitle(std::string_view title);
// The page a row's fix opens: its own, else the one for its title.
std::optional<SettingsPage> fixPage(const PanelRow& row);
// The store whose access a row's fix asks for first ("Calendar", "Reminders", "Contacts").
enum class FixRequest { None, Events, Reminders, Contacts };
FixRequest fixRequest(std::string_view title);

enum class RowPresentation { Normal, NeedsFix };
RowPresentation rowPresentation(bool isOn, PermissionState permission);

// The value a row's switch shows, and the permission it carries, for the probes' answers.
struct RowValue {
    bool isOn = false;
    PermissionState permission = PermissionState::Granted;
};
struct Probes {
    bool screenCapture = false;
    bool accessibility = false;
};
RowValue rowValue(const PanelRow& row, const BridgeSnapshot& state, const Probes& probes);

namespace text {
inline constexpr std::string_view kAppName = "Tavrin Daridu";
inline constexpr std::string_view kActivityPrefix = "Tavrin is using: ";
inline constexpr std::string_view kCodeCaption = "Enter this code on your dashboard:";
inline constexpr std::string_view kPairButton = "Pair with Tavrin...";
inline constexpr std::string_view kAppsLabel = "APPS";
inline constexpr std::string_view kComputerControl = "Computer Control";
inline constexpr std::string_view kUnrestrictedHint = "Files, browser, and terminal access.";
inline constexpr std::string_view kFixPermissions = "Fix App Permissions";
inline constexpr std::string_view kDisconnect = "Disconnect";
inline constexpr std::string_view kQuit = "Quit";
inline constexpr std::string_view kFix = "Fix";
inline constexpr std::string_view kFixTooltip =
    "Opens System Settings. If Tavrin Daridu isn't listed, restart your Mac and try again.";
inline constexpr std::string_view kAlertTitle = "Enable Computer Control?";
inline constexpr std::string_view kAlertMessage =
    "Tavrin will be able to access your files, control your browser, and run terminal "
    "commands. You can turn this off at any time.";
inline constexpr std::string_view kAlertCancel = "Cancel";
inline constexpr std::string_view kAlertEnable = "Enable";
inline constexpr std::string_view kInvalidServer = "Not a ws:// or wss:// server address";
inline constexpr std::string_view kNoTray =
    "This desktop has no system tray: Tavrin Daridu shows its panel as a window instead.";
}  // namespace text

}  // namespace daridu::ui
