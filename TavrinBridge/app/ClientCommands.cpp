// status, get, set and unpair: asked of the running agent over its control socket, or done
// on the stored settings (under the instance lock) when no agent runs.

#include <cstdio>
#include <iostream>

#include "app/Commands.hpp"
#include "app/ControlSocket.hpp"
#include "app/InstanceLock.hpp"
#include "base/Json.hpp"
#include "base/Log.hpp"
#include "core/BridgeControl.hpp"
#include "core/SettingsTable.hpp"
#include "platform/Platform.hpp"

namespace daridu::cli {
namespace {

std::string shown(const DynamicValue& v) {
    if (const auto* s = v.asString()) return *s;
    if (v.isBool()) return *v.asBool() ? "true" : "false";
    if (v.isNull()) return "";
    return encodeJson(v).value_or("");
}

DynamicMap requestFor(const Command& c) {
    switch (c.kind) {
        case Command::Kind::Status:
            return {{"command", "status"}};
        case Command::Kind::Unpair:
            return {{"command", "unpair"}};
        case Command::Kind::Set:
            return {{"command", "set"}, {"key", c.key}, {"value", c.value}};
        default:
            return {{"command", "get"}, {"key", c.key}};
    }
}

// Like the panel's alert: turning Computer Control on needs a yes.
bool confirmUnrestrictedMode() {
    std::cout << "Enable Computer Control?\n"
                 "Tavrin will be able to access your files, control your browser, and run "
                 "terminal commands. You can turn this off at any time.\n"
                 "Enable? [y/N] "
              << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) answer.clear();
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// Without a running agent: a manager of our own over the stored settings, with no network
// and no action handlers, under the instance lock so that no agent starts meanwhile.
// `whyNotAsked` is why the agent could not be asked, if that was not simply its absence.
Result<DynamicMap> performOnStoredSettings(const AppPaths& paths, const DynamicMap& request,
                                           const std::string& whyNotAsked) {
    auto lock = InstanceLock::acquire(paths.lockFile);
    if (!lock && InstanceLock::isBusy(lock.error()))
        return Error{"an agent runs for these settings but cannot be asked: " +
                     (whyNotAsked.empty() ? "it is starting or does not answer on " +
                                                paths.controlSocket + "; try again"
                                          : whyNotAsked)};
    if (!lock) return lock.error();
    // No agent runs, so nothing was lost; the folder stays a problem for the next agent.
    if (!whyNotAsked.empty()) std::cerr << "daridu-agent: note: " << whyNotAsked << "\n";
    boost::asio::io_context loop;
    BridgeManager::Options options;
    options.platform = nativePlatform();
    BridgeManager manager(loop, std::move(options));
    return control::perform(manager, request);
}

void printStatus(const DynamicMap& s, bool running) {
    const auto flag = [&](std::string_view key) {
        const auto* v = s.find(key);
        return v && v->asBool().value_or(false);
    };
    const auto text = [&](std::string_view key) {
        const auto* v = s.find(key);
        return v ? shown(*v) : std::string();
    };
    std::cout << "Agent:      " << (running ? "running" : "not running") << "\n"
              << "Settings:   " << text("settingsFile") << "\n"
              << "Paired:     " << (flag("isPaired") ? "yes" : "no") << "\n";
    if (!text("userId").empty()) std::cout << "User:       " << text("userId") << "\n";
    if (!text("pairingCode").empty())
        std::cout << "Pairing:    enter " << text("pairingCode") << " on your dashboard\n";
    std::cout << "Server:     " << text("serverUrl") << "\n"
              << "Connected:  " << (flag("isConnected") ? "yes" : "no") << "\n";
    for (const SettingRow& row : settingsTable()) {
        if (row.kind != SettingKind::Boolean || row.readOnly) continue;
        const auto key = row.key;
        std::cout << "  " << key << std::string(18 - std::min<std::size_t>(key.size(), 17), ' ')
                  << (flag(key) ? "on" : "off") << "\n";
    }
}

}  // namespace

int runClientCommand(const Command& command) {
    // Standard output carries only the answer, so that scripts can read it; diagnostics of
    // the stores (no Secret Service, say) go to standard error.
    setLogSink([](std::string_view line) { std::cerr << line << "\n"; });
    if (command.kind == Command::Kind::Set && command.key == "unrestrictedMode" &&
        parseBoolean(command.value).value_or(false) && !command.yes && !confirmUnrestrictedMode()) {
        std::cout << "Cancelled; Computer Control stays off.\n";
        return 1;
    }

    const bool all = command.kind == Command::Kind::Get && command.key.empty();
    DynamicMap request = all ? DynamicMap{{"command", "status"}} : requestFor(command);
    // The agent that answers must be the one keeping these settings.
    const AppPaths paths = nativeAppPaths();
    request.set("settingsFile", DynamicValue(paths.settingsFile));

    auto asked = askAgent(paths.controlSocket, request);
    const bool running = asked && asked->has_value();
    Result<DynamicMap> outcome =
        running ? Result<DynamicMap>(std::move(**asked))
                : performOnStoredSettings(paths, request, asked ? "" : asked.error().description);
    if (!outcome) {
        std::cerr << "daridu-agent: " << outcome.error().description << "\n";
        return 1;
    }
    const DynamicMap& reply = *outcome;
    const auto* ok = reply.find("ok");
    if (!ok || !ok->asBool().value_or(false)) {
        const auto* error = reply.find("error");
        std::cerr << "daridu-agent: " << (error ? shown(*error) : "failed") << "\n";
        return 1;
    }
    const DynamicValue value = reply.find("value") ? *reply.find("value") : DynamicValue();

    switch (command.kind) {
        case Command::Kind::Status:
            printStatus(*value.asMap(), running);
            break;
        case Command::Kind::Unpair:
            std::cout << "Unpaired.\n";
            break;
        case Command::Kind::Set:
            std::cout << command.key << " = " << shown(value) << "\n";
            if (command.key == "serverUrl")
                std::cout << "The new server is used from the next connection.\n";
            break;
        case Command::Kind::Get:
            if (!all) {
                std::cout << shown(value) << "\n";
                break;
            }
            for (const SettingRow& row : settingsTable()) {
                const auto* v = value.asMap()->find(row.key);
                std::cout << row.key << "=" << (v ? shown(*v) : "") << "\n";
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace daridu::cli
