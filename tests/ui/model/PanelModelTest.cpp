// What the tray icon and the panel show for each state of the manager.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/model/PanelModel.hpp"

namespace daridu::ui {
namespace {

// Turns every share on and sets lastAction only while active, so that the cases differ only in the
// flags given here; "Files Read" is the text the activity line checks below.
BridgeSnapshot state(bool connected, bool paired, std::string code, bool active,
                     bool unrestricted = false) {
    BridgeSnapshot s;
    s.isConnected = connected;
    s.isPaired = paired;
    s.pairingCode = std::move(code);
    s.isActive = active;
    s.lastAction = active ? "Files Read" : "";
    s.unrestrictedMode = unrestricted;
    s.shares.fill(true);
    return s;
}

// Activity decides first: an active snapshot is Active whatever the connection. Otherwise the
// connection decides between Connected and Disconnected, and each state has its own symbol name.
TEST(TrayIcon, ActiveWinsOverTheConnectionThenConnectedOverNothing) {
    struct Case {
        bool active, connected;
        TrayState expected;
        std::string_view symbol;
    };
    for (const Case& c : {Case{true, false, TrayState::Active, "eye.fill"},
                          Case{true, true, TrayState::Active, "eye.fill"},
                          Case{false, true, TrayState::Connected, "link.circle.fill"},
                          Case{false, false, TrayState::Disconnected, "link.circle"}}) {
        const auto s = state(c.connected, true, "", c.active);
        EXPECT_EQ(trayState(s), c.expected) << c.active << c.connected;
        EXPECT_EQ(traySymbol(trayState(s)), c.symbol);
    }
}

TEST(PanelLayout, SectionsFollowPairingCodeActivityAndUnrestrictedMode) {
    struct Case {
        const char* name;
        BridgeSnapshot s;
        PairingSection pairing;
        bool paired, rows, hint, disconnect;
        StatusMark mark;
    };
    // A pairing code without pairing shows the Code section, and pairing hides the pairing
    // section. The unrestricted rows show only when paired with unrestricted mode on, and the hint
    // only when paired with it off. The mark is the eye while active, otherwise the connection's
    // dot.
    const Case cases[] = {
        {"not paired", state(false, false, "", false), PairingSection::PairButton, false, false,
         false, false, StatusMark::DisconnectedDot},
        {"pairing", state(true, false, "ABC234", false), PairingSection::Code, false, false, false,
         false, StatusMark::ConnectedDot},
        {"paired", state(true, true, "", false), PairingSection::Hidden, true, false, true, true,
         StatusMark::ConnectedDot},
        {"paired unrestricted", state(false, true, "", false, true), PairingSection::Hidden, true,
         true, false, true, StatusMark::DisconnectedDot},
        {"active", state(false, true, "", true), PairingSection::Hidden, true, false, true, true,
         StatusMark::ActiveEye},
        // Unrestricted Mode alone shows nothing while not paired.
        {"unpaired unrestricted", state(false, false, "", false, true), PairingSection::PairButton,
         false, false, false, false, StatusMark::DisconnectedDot},
    };
    for (const Case& c : cases) {
        const PanelLayout l = panelLayout(c.s);
        EXPECT_EQ(l.pairing, c.pairing) << c.name;
        EXPECT_EQ(l.showPaired, c.paired) << c.name;
        EXPECT_EQ(l.showUnrestrictedRows, c.rows) << c.name;
        EXPECT_EQ(l.showUnrestrictedHint, c.hint) << c.name;
        EXPECT_EQ(l.showDisconnect, c.disconnect) << c.name;
        EXPECT_EQ(l.mark, c.mark) << c.name;
        // In every case the activity line is present exactly when the snapshot is active.
        EXPECT_EQ(l.activityLine.has_value(), c.s.isActive) << c.name;
    }
    // The line is a fixed prefix followed by lastAction.
    EXPECT_EQ(panelLayout(state(true, true, "", true)).activityLine, "Tavrin is using: Files Read");
}

TEST(PanelRows, TheTwelveRowsInOrderWithTheirBindingsTintsAndPages) {
    std::vector<std::string_view> titles;
    for (const auto& row : panelRows()) titles.push_back(row.title);
    EXPECT_EQ(titles,
              (std::vector<std::string_view>{"Mail", "Calendar", "Reminders", "Contacts", "Notes",
                                             "Screen Vision", "App Control", "Files", "Browser",
                                             "Terminal", "Keep Mac Awake", "Launch at Login"}));
    // The tint follows the group: rows of the Unrestricted group are orange, all others green.
    for (const auto& row : panelRows()) {
        const bool orange = row.group == RowGroup::Unrestricted;
        EXPECT_EQ(row.tint, orange ? Tint::Orange : Tint::Green) << row.title;
    }
    // Index 9 is "Terminal" in the order checked above.
    EXPECT_EQ(panelRows()[9].toggle, Toggle::Shell);  // "Terminal" is the shell toggle
    // fixPage maps a row to the settings page that grants its permission; for Mail it gives
    // nothing.
    EXPECT_EQ(fixPage(panelRows()[5]), SettingsPage::ScreenCapture);
    EXPECT_EQ(fixPage(panelRows()[6]), SettingsPage::Accessibility);
    EXPECT_EQ(fixPage(panelRows()[1]), SettingsPage::Calendars);
    EXPECT_EQ(fixPage(panelRows()[0]), std::nullopt);  // Mail: the fix does nothing
    // fixRequest works from the title: Contacts has a request of its own, while Screen Vision has
    // none and relies on its page.
    EXPECT_EQ(fixRequest("Contacts"), FixRequest::Contacts);
    EXPECT_EQ(fixRequest("Screen Vision"), FixRequest::None);
}

// Share rows take isOn from the snapshot's shares and keepAwake. Probe rows take isOn and the
// permission from the probe argument: screenCapture false gives off with NeedsSystemSetting, and
// accessibility true gives on with Granted.
TEST(PanelRows, ProbeRowsShowTheProbeAndNeedAFixOnlyWhenOnWithoutPermission) {
    BridgeSnapshot s = state(true, true, "", false);
    // Shares are indexed by the Toggle value, so Notes alone is switched off here.
    s.shares[static_cast<std::size_t>(Toggle::Notes)] = false;
    s.keepAwake = true;
    const auto& rows = panelRows();
    EXPECT_FALSE(rowValue(rows[4], s, {}).isOn);  // Notes off
    EXPECT_TRUE(rowValue(rows[10], s, {}).isOn);  // keep awake
    const RowValue screenOff = rowValue(rows[5], s, {.screenCapture = false});
    EXPECT_FALSE(screenOff.isOn);
    EXPECT_EQ(screenOff.permission, PermissionState::NeedsSystemSetting);
    const RowValue trusted = rowValue(rows[6], s, {.accessibility = true});
    EXPECT_TRUE(trusted.isOn);
    EXPECT_EQ(trusted.permission, PermissionState::Granted);

    // A row needs a fix only when it is on and its permission is anything but Granted; a row that
    // is off stays Normal even without permission.
    EXPECT_EQ(rowPresentation(true, PermissionState::NeedsSystemSetting),
              RowPresentation::NeedsFix);
    EXPECT_EQ(rowPresentation(true, PermissionState::CanRequest), RowPresentation::NeedsFix);
    EXPECT_EQ(rowPresentation(false, PermissionState::NeedsSystemSetting), RowPresentation::Normal);
    EXPECT_EQ(rowPresentation(true, PermissionState::Granted), RowPresentation::Normal);
}

TEST(SettingsPages, EveryPageHasACommandAndThePaneAddressOfItsPermission) {
    for (const auto page :
         {SettingsPage::Calendars, SettingsPage::Reminders, SettingsPage::Contacts,
          SettingsPage::ScreenCapture, SettingsPage::Accessibility, SettingsPage::Automation}) {
        // Each page has at least one command, and the first starts a settings program with exactly
        // one argument.
        const auto commands = settingsPageCommands(page);
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front().program, "gnome-control-center");
        EXPECT_EQ(commands.front().arguments.size(), 1u);
        // Every pane address begins with the same privacy pane prefix, followed by the page's own
        // part.
        EXPECT_TRUE(paneAddress(page).starts_with(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_"));
    }
    // The text names the row title it was given.
    EXPECT_EQ(settingsPageUnavailableText("App Control"),
              "No settings page for App Control could be opened on this desktop.");
}

}  // namespace
}  // namespace daridu::ui

namespace daridu::ui {
namespace {

// A problem is reported only when a connection is expected, meaning the snapshot is paired or
// holds a pairing code. Then an unreadable address is reported ahead of a missing connection, and
// a live connection reports nothing.
TEST(ConnectionProblem, AnUnreadableAddressOrAMissingConnectionIsSaidOnlyWhenOneIsExpected) {
    struct Case {
        const char* server;
        bool paired;
        const char* code;
        bool connected;
        const char* problem;  // nullptr: none
    };
    // "garbage" gives no problem because nothing is expected yet. The empty address with a code is
    // reported as unreadable, and its quotes show the empty value.
    const Case cases[] = {
        {"wss://tavrin.ai/bridge", false, "", false, nullptr},
        {"garbage", false, "", false, nullptr},  // nothing expected yet
        {"wss://tavrin.ai/bridge", true, "", true, nullptr},
        {"wss://tavrin.ai/bridge", true, "", false,
         "Cannot reach wss://tavrin.ai/bridge; trying again."},
        {"ws://127.0.0.1:9/bridge", false, "ABC234", false,
         "Cannot reach ws://127.0.0.1:9/bridge; trying again."},
        {"", false, "ABC234", false,
         "Not a ws:// or wss:// server address: \"\". Change it in Settings."},
        {"http://h/bridge", true, "", false,
         "Not a ws:// or wss:// server address: \"http://h/bridge\". Change it in Settings."},
    };
    for (const Case& c : cases) {
        BridgeSnapshot s;
        s.serverUrl = c.server;
        s.isPaired = c.paired;
        s.pairingCode = c.code;
        s.isConnected = c.connected;
        const auto problem = connectionProblem(s);
        if (c.problem)
            EXPECT_EQ(problem, std::string(c.problem)) << c.server;
        else
            EXPECT_EQ(problem, std::nullopt) << c.server;
    }
    // serverAddressProblem gives the bare message without the address or the Settings hint;
    // connectionProblem adds both, with the address in quotes.
    EXPECT_EQ(serverAddressProblem("wss://tavrin.ai/bridge"), std::nullopt);
    EXPECT_EQ(serverAddressProblem("not a url"), "Not a ws:// or wss:// server address");
}

}  // namespace
}  // namespace daridu::ui
