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

constexpr std::array<ActionRow, 56> kTable{{
    {"mail.accounts", M, {}, mail("accounts")},
    {"mail.list", M, {}, mail("list")},
    {"mail.read", M, {}, mail("read")},
    {"mail.send", M, {}, {}},
    {"mail.search", M, {}, mail("search")},
    {"calendar.list", C, {}, {}},
    {"calendar.create", C, {}, {}},
    {"reminders.list", R, {}, {}},
    {"contacts.search", K, {}, {}},
    {"notes.list", N, {}, Fallback{"list", "Notes"}},
    {"files.list", F, {}, {}},
    {"files.read", F, {}, {}},
    {"files.write", F, kFileWrite, {}},
    {"files.move", F, kFileMove, {}},
    {"files.delete", F, kFileDelete, {}},
    {"files.info", F, {}, {}},
    {"files.search", F, {}, {}},
    {"files.edit", F, kFileEdit, {}},
    {"files.grep", F, {}, {}},
    {"files.glob", F, {}, {}},
    {"shell.run", S, kShellRun, {}},
    {"browser.active_tab", B, {}, Fallback{"active_tab", "Safari"}},
    {"browser.open_url", B, {}, {}},
    {"browser.page_content", B, {}, {}},
    {"browser.list_tabs", B, {}, {}},
    {"browser.execute_js", B, kExecuteJs, {}},
    {"browser.click", B, kBrowserInteract, {}},
    {"browser.type", B, kBrowserInteract, {}},
    {"browser.switch_tab", B, {}, {}},
    {"browser.close_tab", B, kCloseTab, {}},
    {"browser.navigate", B, kNavigate, {}},
    {"system.info", none, {}, {}},
    {"system.screenshot", none, {}, {}},
    {"system.launch_app", none, {}, {}},
    {"system.clipboard_read", none, {}, {}},
    {"system.clipboard_write", none, kClipboardWrite, {}},
    {"system.keep_awake", none, {}, {}},
    {"ax.list_windows", none, {}, {}},
    {"ax.focus_window", none, {}, {}},
    {"ax.read_ui", none, {}, {}},
    {"ax.click", none, kAxClick, {}},
    {"ax.set_value", none, kAxSetValue, {}},
    {"shell.session_start", S, kSessions, {}},
    {"shell.session_send", S, kSessions, {}},
    {"shell.session_read", S, {}, {}},
    {"shell.session_end", S, {}, {}},
    {"shell.session_list", S, {}, {}},
    {"shell.session_type_to", S, kTypeTo, {}},
    {"shell.session_focus_terminal", S, {}, {}},
    {"input.mouse_move", none, kMouse, {}},
    {"input.mouse_click", none, kMouse, {}},
    {"input.mouse_drag", none, kMouse, {}},
    {"input.key_type", none, kKeyboard, {}},
    {"input.key_press", none, kKeyboard, {}},
    {"input.key_combo", none, kKeyboard, {}},
    {"input.scroll", none, kScroll, {}},
}};

}  // namespace

std::span<const ActionRow> actionTable() {
    return kTable;
}

const ActionRow* findAction(std::string_view action) {
    for (const auto& row : kTable)
        if (row.action == action) return &row;
    return nullptr;
}

}  // namespace daridu
