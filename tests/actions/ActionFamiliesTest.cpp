// The registry the agent runs on, walked against the action table: every registration names a
// row once, and the rows without an operation are exactly those of the families not built yet.

#include <gtest/gtest.h>

#include <set>

#include "actions/ActionFamilies.hpp"
#include "platform/sim/SimDesktop.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

// The actions the agent serves so far; a family that lands adds its rows here.
const std::set<ActionId> kBuilt = {
    // Files: every action.
    ActionId::FilesList,
    ActionId::FilesRead,
    ActionId::FilesWrite,
    ActionId::FilesMove,
    ActionId::FilesDelete,
    ActionId::FilesInfo,
    ActionId::FilesSearch,
    ActionId::FilesEdit,
    ActionId::FilesGrep,
    ActionId::FilesGlob,
    // Shell commands, sessions and typing into a terminal: every action.
    ActionId::ShellRun,
    ActionId::ShellSessionStart,
    ActionId::ShellSessionSend,
    ActionId::ShellSessionRead,
    ActionId::ShellSessionEnd,
    ActionId::ShellSessionList,
    ActionId::ShellSessionTypeTo,
    ActionId::ShellSessionFocusTerminal,
    // System: every action.
    ActionId::SystemInfo,
    ActionId::SystemScreenshot,
    ActionId::SystemLaunchApp,
    ActionId::SystemClipboardRead,
    ActionId::SystemClipboardWrite,
    ActionId::SystemKeepAwake,
    // Browser, mail and notes: every action.
    ActionId::BrowserActiveTab,
    ActionId::BrowserOpenUrl,
    ActionId::BrowserPageContent,
    ActionId::BrowserListTabs,
    ActionId::BrowserExecuteJs,
    ActionId::BrowserClick,
    ActionId::BrowserType,
    ActionId::BrowserSwitchTab,
    ActionId::BrowserCloseTab,
    ActionId::BrowserNavigate,
    ActionId::MailAccounts,
    ActionId::MailList,
    ActionId::MailRead,
    ActionId::MailSend,
    ActionId::MailSearch,
    ActionId::NotesList,
    // Calendar, reminders and contacts: every action.
    ActionId::CalendarList,
    ActionId::CalendarCreate,
    ActionId::RemindersList,
    ActionId::ContactsSearch,
    // Accessibility and synthetic input: every action.
    ActionId::AxListWindows,
    ActionId::AxFocusWindow,
    ActionId::AxReadUi,
    ActionId::AxClick,
    ActionId::AxSetValue,
    ActionId::InputMouseMove,
    ActionId::InputMouseClick,
    ActionId::InputMouseDrag,
    ActionId::InputKeyType,
    ActionId::InputKeyPress,
    ActionId::InputKeyCombo,
    ActionId::InputScroll,
};

TEST(ActionFamilies, FillExactlyTheRowsOfTheFamiliesBuiltSoFar) {
    TempDir home;
    sim::SimDesktop desktop;
    ToolTable tools;
    tools.shell = ToolCommand{"/bin/sh", {"-c"}};
    Platform platform = desktop.platform(tools);
    platform.homeDirectory = home.path().string();
    const ActionRegistry registry = makeActionHandlers(platform, Timings{});

    // A registration twice over, or of an identity that is no row, is a family's mistake.
    EXPECT_EQ(registry.mistakes(), std::vector<std::string>{});
    for (const auto& row : actionTable()) {
        if (kBuilt.contains(row.id))
            EXPECT_TRUE(registry.contains(row.id)) << row.action << " has no operation";
        else
            EXPECT_FALSE(registry.contains(row.id))
                << row.action << " has an operation, but its family is not listed as built";
    }
    EXPECT_EQ(registry.registered().size(), kBuilt.size());
}

TEST(ActionFamilies, WithoutADisplayTheScreenAndInputActionsSaySo) {
    TempDir home;
    sim::SimDesktop desktop;
    ToolTable tools;
    tools.shell = ToolCommand{"/bin/sh", {"-c"}};
    Platform platform = desktop.platform(tools);
    platform.homeDirectory = home.path().string();
    platform.desktopMissing = "No display here";
    const ActionRegistry registry = makeActionHandlers(platform, Timings{});
    EXPECT_EQ(registry.mistakes(), std::vector<std::string>{});

    for (const ActionId id : {ActionId::SystemScreenshot, ActionId::InputKeyType,
                              ActionId::ShellSessionTypeTo, ActionId::SystemClipboardWrite}) {
        EXPECT_EQ((*registry.find(id))(ActionParams{}), errorResult("No display here"))
            << actionRow(id).action;
    }
    // What needs no display still runs.
    EXPECT_FALSE(isFailure((*registry.find(ActionId::SystemInfo))(ActionParams{})));
}

}  // namespace
}  // namespace daridu::test
