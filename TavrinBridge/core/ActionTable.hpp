#pragma once
// The action vocabulary with its access gates: one declarative table for all 56 actions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace daridu {

// The per-data-source sharing toggles of BridgeManager.
enum class Toggle { Mail, Calendar, Reminders, Contacts, Notes, Files, Shell, Browser };

inline constexpr Toggle kAllToggles[] = {Toggle::Mail,     Toggle::Calendar, Toggle::Reminders,
                                         Toggle::Contacts, Toggle::Notes,    Toggle::Files,
                                         Toggle::Shell,    Toggle::Browser};

// Settings key ("shareMail", ...) and refusal message ("Mail sharing disabled", ...).
std::string_view toggleKey(Toggle toggle);
std::string_view toggleRefusal(Toggle toggle);

// The identity of one row of the action table: core and the families name actions by it, never
// by their strings. In the order of the table's rows (ActionTable.cpp checks at compile time that
// row i carries identity i, so the two cannot drift apart).
enum class ActionId : std::uint8_t {
    MailAccounts,
    MailList,
    MailRead,
    MailSend,
    MailSearch,
    CalendarList,
    CalendarCreate,
    RemindersList,
    ContactsSearch,
    NotesList,
    FilesList,
    FilesRead,
    FilesWrite,
    FilesMove,
    FilesDelete,
    FilesInfo,
    FilesSearch,
    FilesEdit,
    FilesGrep,
    FilesGlob,
    ShellRun,
    BrowserActiveTab,
    BrowserOpenUrl,
    BrowserPageContent,
    BrowserListTabs,
    BrowserExecuteJs,
    BrowserClick,
    BrowserType,
    BrowserSwitchTab,
    BrowserCloseTab,
    BrowserNavigate,
    SystemInfo,
    SystemScreenshot,
    SystemLaunchApp,
    SystemClipboardRead,
    SystemClipboardWrite,
    SystemKeepAwake,
    AxListWindows,
    AxFocusWindow,
    AxReadUi,
    AxClick,
    AxSetValue,
    ShellSessionStart,
    ShellSessionSend,
    ShellSessionRead,
    ShellSessionEnd,
    ShellSessionList,
    ShellSessionTypeTo,
    ShellSessionFocusTerminal,
    InputMouseMove,
    InputMouseClick,
    InputMouseDrag,
    InputKeyType,
    InputKeyPress,
    InputKeyCombo,
    InputScroll,
};

inline constexpr std::size_t kActionCount = static_cast<std::size_t>(ActionId::InputScroll) + 1;
static_assert(kActionCount == 56);

constexpr std::size_t actionIndex(ActionId id) {
    return static_cast<std::size_t>(id);
}

// Where a failed reading action is retried through the application's UI tree.
struct Fallback {
    std::string_view word;
    std::string_view app;
};

struct ActionRow {
    ActionId id;
    std::string_view action;
    std::optional<Toggle> toggle;
    std::string_view unrestrictedMessage;  // empty: Unrestricted Mode is not needed
    std::optional<Fallback> fallback;
};

// Every row, in the order of ActionId.
std::span<const ActionRow> actionTable();

const ActionRow& actionRow(ActionId id);

// Exact, case-sensitive lookup; nullptr for an unknown action.
const ActionRow* findAction(std::string_view action);

}  // namespace daridu
