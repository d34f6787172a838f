#include "core/ActionTable.hpp"

#include <array>

namespace daridu {

std::string_view toggleKey(Toggle toggle) {
    switch (toggle) {
        case Toggle::Mail:
            return "shareMail";
        case Toggle::Calendar:
            return "shareCalendar";
        case Toggle::Reminders:
            return "shareReminders";
        case Toggle::Contacts:
            return "shareContacts";
        case Toggle::Notes:
            return "shareNotes";
        case Toggle::Files:
            return "shareFiles";
        case Toggle::Shell:
            return "shareShell";
        case Toggle::Browser:
            return "shareBrowser";
    }
    return {};
}

std::string_view toggleRefusal(Toggle toggle) {
    switch (toggle) {
        case Toggle::Mail:
            return "Mail sharing disabled";
        case Toggle::Calendar:
            return "Calendar sharing disabled";
        case Toggle::Reminders:
            return "Reminders sharing disabled";
        case Toggle::Contacts:
            return "Contacts sharing disabled";
        case Toggle::Notes:
            return "Notes sharing disabled";
        case Toggle::Files:
            return "File access disabled";
        case Toggle::Shell:
            return "Shell access disabled";
        case Toggle::Browser:
            return "Browser sharing disabled";
    }
    return {};
}

namespace {

constexpr auto M = Toggle::Mail;
constexpr auto C = Toggle::Calendar;
constexpr auto R = Toggle::Reminders;
constexpr auto K = Toggle::Contacts;
constexpr auto N = Toggle::Notes;
constexpr auto F = Toggle::Files;
constexpr auto S = Toggle::Shell;
constexpr auto B = Toggle::Browser;
constexpr std::optional<Toggle> none = std::nullopt;

constexpr std::string_view kFileWrite =
    "File writing requires Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kFileMove =
    "File moving requires Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kFileDelete =
    "File deletion requires Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kFileEdit = "File editing requires Unrestricted Mode.";
constexpr std::string_view kShellRun =
    "Shell commands require Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kExecuteJs =
    "JavaScript execution requires Unrestricted Mode. Ask the user to enable it in Daridu "
    "settings.";
constexpr std::string_view kBrowserInteract =
    "Browser interaction requires Unrestricted Mode. Ask the user to enable it in Daridu "
    "settings.";
constexpr std::string_view kCloseTab =
    "Closing tabs requires Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kNavigate =
    "Browser navigation requires Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kClipboardWrite =
    "Clipboard writing requires Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kAxClick =
    "Clicking UI elements requires Unrestricted Mode. Ask the user to enable it in Daridu "
    "settings.";
constexpr std::string_view kAxSetValue =
    "Setting UI values requires Unrestricted Mode. Ask the user to enable it in Daridu settings.";
constexpr std::string_view kSessions = "Shell sessions require Unrestricted Mode.";
constexpr std::string_view kTypeTo = "Typing into apps requires Unrestricted Mode.";
constexpr std::string_view kMouse = "Mouse control requires Unrestricted Mode.";
constexpr std::string_view kKeyboard = "Keyboard control requires Unrestricted Mode.";
constexpr std::string_view kScroll = "Scroll control requires Unrestricted Mode.";

constexpr std::optional<Fallback> mail(std::string_view word) {
    return Fallback{word, "Mail"};
}

constexpr std::array<ActionRow, kActionCount> kTable{{
    {ActionId::MailAccounts, "mail.accounts", M, {}, mail("accounts")},
    {ActionId::MailList, "mail.list", M, {}, mail("list")},
    {ActionId::MailRead, "mail.read", M, {}, mail("read")},
    {ActionId::MailSend, "mail.send", M, {}, {}},
    {ActionId::MailSearch, "mail.search", M, {}, mail("search")},
    {ActionId::CalendarList, "calendar.list", C, {}, {}},
    {ActionId::CalendarCreate, "calendar.create", C, {}, {}},
    {ActionId::RemindersList, "reminders.list", R, {}, {}},
    {ActionId::ContactsSearch, "contacts.search", K, {}, {}},
    {ActionId::NotesList, "notes.list", N, {}, Fallback{"list", "Notes"}},
    {ActionId::FilesList, "files.list", F, {}, {}},
    {ActionId::FilesRead, "files.read", F, {}, {}},
    {ActionId::FilesWrite, "files.write", F, kFileWrite, {}},
    {ActionId::FilesMove, "files.move", F, kFileMove, {}},
    {ActionId::FilesDelete, "files.delete", F, kFileDelete, {}},
    {ActionId::FilesInfo, "files.info", F, {}, {}},
    {ActionId::FilesSearch, "files.search", F, {}, {}},
    {ActionId::FilesEdit, "files.edit", F, kFileEdit, {}},
    {ActionId::FilesGrep, "files.grep", F, {}, {}},
    {ActionId::FilesGlob, "files.glob", F, {}, {}},
    {ActionId::ShellRun, "shell.run", S, kShellRun, {}},
    {ActionId::BrowserActiveTab, "browser.active_tab", B, {}, Fallback{"active_tab", "Safari"}},
    {ActionId::BrowserOpenUrl, "browser.open_url", B, {}, {}},
    {ActionId::BrowserPageContent, "browser.page_content", B, {}, {}},
    {ActionId::BrowserListTabs, "browser.list_tabs", B, {}, {}},
    {ActionId::BrowserExecuteJs, "browser.execute_js", B, kExecuteJs, {}},
    {ActionId::BrowserClick, "browser.click", B, kBrowserInteract, {}},
    {ActionId::BrowserType, "browser.type", B, kBrowserInteract, {}},
    {ActionId::BrowserSwitchTab, "browser.switch_tab", B, {}, {}},
    {ActionId::BrowserCloseTab, "browser.close_tab", B, kCloseTab, {}},
    {ActionId::BrowserNavigate, "browser.navigate", B, kNavigate, {}},
    {ActionId::SystemInfo, "system.info", none, {}, {}},
    {ActionId::SystemScreenshot, "system.screenshot", none, {}, {}},
    {ActionId::SystemLaunchApp, "system.launch_app", none, {}, {}},
    {ActionId::SystemClipboardRead, "system.clipboard_read", none, {}, {}},
    {ActionId::SystemClipboardWrite, "system.clipboard_write", none, kClipboardWrite, {}},
    {ActionId::SystemKeepAwake, "system.keep_awake", none, {}, {}},
    {ActionId::AxListWindows, "ax.list_windows", none, {}, {}},
    {ActionId::AxFocusWindow, "ax.focus_window", none, {}, {}},
    {ActionId::AxReadUi, "ax.read_ui", none, {}, {}},
    {ActionId::AxClick, "ax.click", none, kAxClick, {}},
    {ActionId::AxSetValue, "ax.set_value", none, kAxSetValue, {}},
    {ActionId::ShellSessionStart, "shell.session_start", S, kSessions, {}},
    {ActionId::ShellSessionSend, "shell.session_send", S, kSessions, {}},
    {ActionId::ShellSessionRead, "shell.session_read", S, {}, {}},
    {ActionId::ShellSessionEnd, "shell.session_end", S, {}, {}},
    {ActionId::ShellSessionList, "shell.session_list", S, {}, {}},
    {ActionId::ShellSessionTypeTo, "shell.session_type_to", S, kTypeTo, {}},
    {ActionId::ShellSessionFocusTerminal, "shell.session_focus_terminal", S, {}, {}},
    {ActionId::InputMouseMove, "input.mouse_move", none, kMouse, {}},
    {ActionId::InputMouseClick, "input.mouse_click", none, kMouse, {}},
    {ActionId::InputMouseDrag, "input.mouse_drag", none, kMouse, {}},
    {ActionId::InputKeyType, "input.key_type", none, kKeyboard, {}},
    {ActionId::InputKeyPress, "input.key_press", none, kKeyboard, {}},
    {ActionId::InputKeyCombo, "input.key_combo", none, kKeyboard, {}},
    {ActionId::InputScroll, "input.scroll", none, kScroll, {}},
}};

// An action string is a family word, a dot and an operation word: lower case, words joined by
// underscores.
constexpr bool wellFormed(std::string_view action) {
    const auto dot = action.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == action.size()) return false;
    for (std::size_t i = 0; i < action.size(); ++i) {
        const char c = action[i];
        const bool letter = c >= 'a' && c <= 'z';
        if (i != dot && !letter && c != '_') return false;
    }
    return action.front() != '_' && action.back() != '_';
}

// Row i carries identity i (so every identity has exactly one row and every row one identity),
// and the strings are well formed and distinct.
constexpr bool rowsAgreeWithIdentities() {
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (actionIndex(kTable[i].id) != i || !wellFormed(kTable[i].action)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kTable[j].action == kTable[i].action) return false;
    }
    return true;
}
static_assert(rowsAgreeWithIdentities(), "the rows of kTable must follow the order of ActionId");

}  // namespace

std::span<const ActionRow> actionTable() {
    return kTable;
}

const ActionRow& actionRow(ActionId id) {
    return kTable[actionIndex(id)];
}

const ActionRow* findAction(std::string_view action) {
    for (const auto& row : kTable)
        if (row.action == action) return &row;
    return nullptr;
}

}  // namespace daridu
