// status, get, set and unpair: asked of the running agent over its control socket, or done
// on the stored settings (under the instance lock) when no agent runs.

#include <cstdio>
#include <iostream>

#include "app/Commands.hpp"
#include "app/ControlCommands.hpp"
#include "app/ControlSocket.hpp"
#include "app/InstanceLock.hpp"
#include "base/Json.hpp"
#include "base/Log.hpp"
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
std::variant<DynamicMap, std::string> performOnStoredSettings(const DynamicMap& request) {
    auto lock = InstanceLock::acquire(InstanceLock::defaultPath());
    if (std::holds_alternative<InstanceLock::Busy>(lock))
        return "an agent is starting or not answering on " + controlSocketPath() + "; try again";
    if (const auto* problem = std::get_if<std::string>(&lock)) return *problem;
    boost::asio::io_context loop;
    BridgeManager::Options options;
    options.platform = nativePlatform();
    BridgeManager manager(loop, std::move(options));
    return performControl(manager, request);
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
              << "Paired:     " << (flag("isPaired") ? "yes" : "no") << "\n";
    if (!text("userId").empty()) std::cout << "User:       " << text("userId") << "\n";
    if (!text("pairingCode").empty())
        std::cout << "Pairing:    enter " << text("pairingCode") << " on your dashboard\n";
    std::cout << "Server:     " << text("serverUrl") << "\n"
              << "Connected:  " << (flag("isConnected") ? "yes" : "no") << "\n";
    for (const auto key : settingKeys()) {
        if (key == "isPaired" || key == "userId" || key == "serverUrl") continue;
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
    const DynamicMap request = all ? DynamicMap{{"command", "status"}} : requestFor(command);

    bool running = true;
    std::variant<DynamicMap, std::string> outcome;
    auto asked = askAgent(controlSocketPath(), request);
    if (auto* reply = std::get_if<DynamicMap>(&asked))
        outcome = std::move(*reply);
    else if (auto* problem = std::get_if<std::string>(&asked))
        outcome = std::move(*problem);
    else
        running = false, outcome = performOnStoredSettings(request);

    if (const auto* problem = std::get_if<std::string>(&outcome)) {
        std::cerr << "daridu-agent: " << *problem << "\n";
        return 1;
    }
    const DynamicMap& reply = std::get<DynamicMap>(outcome);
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
            for (const auto key : settingKeys()) {
                const auto* v = value.asMap()->find(key);
                std::cout << key << "=" << (v ? shown(*v) : "") << "\n";
            }
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace daridu::cli
