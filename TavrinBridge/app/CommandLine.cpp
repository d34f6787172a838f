/*
 * Turns daridu-agent's arguments into one Command and holds its help text. Options may stand
 * anywhere among the words. The first word picks the command, and the words after it become its
 * key and value once their count is checked. No words at all leave the default Run.
 */
#include "app/CommandLine.hpp"

#include <optional>
#include <vector>

namespace daridu::cli {

Result<Command> parseCommandLine(std::span<const std::string_view> args) {
    Command command;
    std::vector<std::string_view> words;
    for (const auto arg : args) {
        // --help or -h wins at once, but only if no unknown option came before it: "-x --help" is
        // an error, while "--help -x" gives Help.
        if (arg == "--help" || arg == "-h") {
            command.kind = Command::Kind::Help;
            return command;
        }
        if (arg == "--yes" || arg == "-y")
            command.yes = true;
        else if (arg.starts_with("-") && arg != "-")
            return Error{"unknown option: " + std::string(arg)};
        else
            words.push_back(arg);
    }
    if (words.empty()) return command;

    const auto name = words.front();
    // Operands are the words after the command name: "set keepAwake on" has two, which become key
    // and value below.
    const std::size_t operands = words.size() - 1;
    const auto expect = [&](std::size_t min, std::size_t max) -> std::optional<std::string> {
        if (operands < min || operands > max)
            return "wrong number of arguments for '" + std::string(name) + "'";
        return std::nullopt;
    };
    using Kind = Command::Kind;
    std::optional<std::string> problem;
    // Each command sets its kind and the range of operands it takes; get takes zero or one, since
    // no key means every setting.
    if (name == "run")
        command.kind = Kind::Run, problem = expect(0, 0);
    else if (name == "pair")
        command.kind = Kind::Pair, problem = expect(0, 0);
    else if (name == "status")
        command.kind = Kind::Status, problem = expect(0, 0);
    else if (name == "unpair")
        command.kind = Kind::Unpair, problem = expect(0, 0);
    else if (name == "help")
        command.kind = Kind::Help, problem = expect(0, 0);
    else if (name == "get")
        command.kind = Kind::Get, problem = expect(0, 1);
    else if (name == "set")
        command.kind = Kind::Set, problem = expect(2, 2);
    else
        return Error{"unknown command: " + std::string(name)};
    if (problem) return Error{*problem};
    // words[1] and words[2] exist here because expect has already bounded the count for each
    // command.
    if (operands >= 1) command.key = std::string(words[1]);
    if (operands >= 2) command.value = std::string(words[2]);
    return command;
}

// The settings named in this text are written out by hand, while get and status take their lists
// from settingKeys and the settings table, so a new setting has to be named here too.
std::string usageText() {
    return R"(Usage: daridu-agent [COMMAND] [--yes]

Lets the Tavrin assistant service work on this computer over one WebSocket connection.

Commands:
  run               Run the agent in the foreground (the default). Ctrl-C ends it.
  pair              Run the agent and start a pairing: it prints a code to enter on the
                    Tavrin dashboard. With an agent already running, asks that one to pair.
  status            Show pairing, server, connection and the sharing settings.
  unpair            Forget the pairing (the service is told when connected).
  get [KEY]         Print one setting, or every setting with its key.
  set KEY VALUE     Change a setting. Booleans take true/false, on/off, yes/no or 1/0.
  help, --help      Show this text.

Options:
  --yes, -y         Do not ask before turning on unrestrictedMode (Computer Control).

Settings: serverUrl, shareMail, shareCalendar, shareReminders, shareContacts, shareNotes,
shareFiles, shareShell, shareBrowser, unrestrictedMode, keepAwake, launchAtLogin; isPaired
and userId can be read but are changed only by pair and unpair.

While an agent runs, status, get, set, unpair and pair talk to it through its socket in
$XDG_RUNTIME_DIR/tavrin-daridu (only this user can use it), so changes take effect at once;
status says which settings file the agent that answered keeps. Without a running agent they
work on the stored settings. One agent runs per settings folder, with a socket of its own.

Files: $XDG_CONFIG_HOME/tavrin-daridu/defaults.json (settings, default ~/.config),
the desktop's Secret Service or $XDG_DATA_HOME/tavrin-daridu/bridgeToken (credential).

Developer option: DARIDU_DEV_TIMINGS shortens the agent's fixed waits, e.g.
  DARIDU_DEV_TIMINGS=ping=500ms,reconnect=200ms,request=5s,activity=100ms
)";
}

}  // namespace daridu::cli
