/*
 * Derives what the tray icon and the panel show from one BridgeSnapshot, without drawing anything.
 * trayState and panelLayout read the same flags, and activity takes precedence over connection in
 * both. connectionProblem reuses serverAddressProblem, which rests on parseWebSocketUrl. The fixed
 * row table gives each row a binding, and rowValue reads that binding against the snapshot or the
 * two probes. fixPage and fixRequest look up, by row or by title, what a row's Fix opens and asks
 * for, and rowPresentation flags a switched-on row that lacks its permission.
 */
#include "ui/model/PanelModel.hpp"

#include <array>

#include "core/WebSocketClient.hpp"

namespace daridu::ui {

TrayState trayState(const BridgeSnapshot& state) {
    // Active is checked first, so a snapshot that is active but not connected still shows Active.
    if (state.isActive) return TrayState::Active;
    if (state.isConnected) return TrayState::Connected;
    return TrayState::Disconnected;
}

std::string_view traySymbol(TrayState state) {
    switch (state) {
        case TrayState::Active:
            return "eye.fill";
        case TrayState::Connected:
            return "link.circle.fill";
        case TrayState::Disconnected:
            return "link.circle";
    }
    // This is reached only for a value outside the enum; the empty view means no symbol.
    return {};
}

PanelLayout panelLayout(const BridgeSnapshot& state) {
    PanelLayout layout;
    if (state.isActive)
        layout.mark = StatusMark::ActiveEye;
    else
        layout.mark = state.isConnected ? StatusMark::ConnectedDot : StatusMark::DisconnectedDot;
    // The line stays empty while idle, so the view hides it. lastAction is appended unchanged
    // after the prefix.
    if (state.isActive) layout.activityLine = std::string(text::kActivityPrefix) + state.lastAction;
    // Pairing stays Hidden once paired. While unpaired, a code that has already been issued
    // replaces the Pair button.
    if (!state.isPaired)
        layout.pairing =
            state.pairingCode.empty() ? PairingSection::PairButton : PairingSection::Code;
    layout.showPaired = state.isPaired;
    // When paired, exactly one of the unrestricted rows and the unrestricted hint shows; when
    // unpaired, neither does.
    layout.showUnrestrictedRows = state.isPaired && state.unrestrictedMode;
    layout.showUnrestrictedHint = state.isPaired && !state.unrestrictedMode;
    layout.showDisconnect = state.isPaired;
    return layout;
}

std::optional<std::string> serverAddressProblem(std::string_view serverUrl) {
    // The parsed result is used only as a yes/no test of whether the address reads.
    if (parseWebSocketUrl(serverUrl)) return std::nullopt;
    return std::string(text::kInvalidServer);
}

std::optional<std::string> connectionProblem(const BridgeSnapshot& state) {
    // Nothing is reported when the agent is unpaired and has no code, since no connection is
    // expected then.
    const bool expected = state.isPaired || !state.pairingCode.empty();
    if (!expected) return std::nullopt;
    // A malformed address is reported before reachability is considered, and the message quotes
    // the address as stored.
    if (serverAddressProblem(state.serverUrl))
        return std::string(text::kInvalidServer) + ": \"" + state.serverUrl +
               "\". Change it in Settings.";
    if (!state.isConnected) return "Cannot reach " + state.serverUrl + "; trying again.";
    return std::nullopt;
}

namespace {

using enum RowGroup;
using enum RowBinding;

// Rows not bound to Share carry Toggle::Mail only to fill the field, because rowValue reads toggle
// only for Share. Only Screen Vision and App Control carry their own page; Calendar, Reminders and
// Contacts get theirs from pageForTitle.
constexpr std::array<PanelRow, 12> kRows{{
    {"Mail", "envelope.fill", Apps, Share, Toggle::Mail, Tint::Green, {}},
    {"Calendar", "calendar", Apps, Share, Toggle::Calendar, Tint::Green, {}},
    {"Reminders", "checklist", Apps, Share, Toggle::Reminders, Tint::Green, {}},
    {"Contacts", "person.2.fill", Apps, Share, Toggle::Contacts, Tint::Green, {}},
    {"Notes", "note.text", Apps, Share, Toggle::Notes, Tint::Green, {}},
    {"Screen Vision", "eye.fill", Apps, ScreenCapture, Toggle::Mail, Tint::Green,
     SettingsPage::ScreenCapture},
    {"App Control", "hand.tap.fill", Apps, Accessibility, Toggle::Mail, Tint::Green,
     SettingsPage::Accessibility},
    {"Files", "folder.fill", Unrestricted, Share, Toggle::Files, Tint::Orange, {}},
    {"Browser", "safari.fill", Unrestricted, Share, Toggle::Browser, Tint::Orange, {}},
    {"Terminal", "terminal.fill", Unrestricted, Share, Toggle::Shell, Tint::Orange, {}},
    {"Keep Mac Awake", "bolt.fill", System, KeepAwake, Toggle::Mail, Tint::Green, {}},
    {"Launch at Login", "sunrise.fill", System, LaunchAtLogin, Toggle::Mail, Tint::Green, {}},
}};

}  // namespace

std::span<const PanelRow> panelRows() {
    return kRows;
}

std::optional<SettingsPage> pageForTitle(std::string_view title) {
    if (title == "Calendar") return SettingsPage::Calendars;
    if (title == "Reminders") return SettingsPage::Reminders;
    if (title == "Contacts") return SettingsPage::Contacts;
    if (title == "Screen Vision") return SettingsPage::ScreenCapture;
    if (title == "App Control") return SettingsPage::Accessibility;
    return std::nullopt;
}

std::optional<SettingsPage> fixPage(const PanelRow& row) {
    // A row's own page wins. For example, Calendar has none, so it gets Calendars from its title,
    // while Mail finds neither and has no fix page.
    return row.page ? row.page : pageForTitle(row.title);
}

// This matches titles rather than rows. Only the three personal-data stores have an access request
// to make.
FixRequest fixRequest(std::string_view title) {
    if (title == "Calendar") return FixRequest::Events;
    if (title == "Reminders") return FixRequest::Reminders;
    if (title == "Contacts") return FixRequest::Contacts;
    return FixRequest::None;
}

RowPresentation rowPresentation(bool isOn, PermissionState permission) {
    // A switched-off row stays Normal whatever its permission. For example, isOn true with
    // NeedsSystemSetting gives NeedsFix.
    return isOn && permission != PermissionState::Granted ? RowPresentation::NeedsFix
                                                          : RowPresentation::Normal;
}

RowValue rowValue(const PanelRow& row, const BridgeSnapshot& state, const Probes& probes) {
    // For probed rows the switch mirrors the probe: true gives on and Granted, false gives off and
    // NeedsSystemSetting.
    const auto probed = [](bool yes) {
        return RowValue{yes, yes ? PermissionState::Granted : PermissionState::NeedsSystemSetting};
    };
    switch (row.binding) {
        case RowBinding::Share:
            // Share rows read their toggle from the snapshot and check no system permission.
            return {state.share(row.toggle), PermissionState::Granted};
        case RowBinding::ScreenCapture:
            return probed(probes.screenCapture);
        case RowBinding::Accessibility:
            return probed(probes.accessibility);
        case RowBinding::KeepAwake:
            return {state.keepAwake, PermissionState::Granted};
        case RowBinding::LaunchAtLogin:
            return {state.launchAtLogin, PermissionState::Granted};
    }
    // Only a binding outside the enum reaches this, giving off and Granted.
    return {};
}

}  // namespace daridu::ui
