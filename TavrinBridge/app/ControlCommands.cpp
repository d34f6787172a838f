/*
 * Carries out one control request on a BridgeManager and answers in the ok/value or ok/error
 * shape. performControl picks the command: get and status read through settingValue, and set goes
 * through setSetting, which checks the key, parses the text and saves. settingKeys fixes the order
 * in which settings are listed.
 */
#include "app/ControlCommands.hpp"

#include <algorithm>
#include <cctype>

namespace daridu::cli {
namespace {

// get and status can read these keys, but set refuses them.
constexpr std::string_view kReadOnly[] = {"isPaired", "userId"};

std::optional<Toggle> toggleNamed(std::string_view key) {
    for (const Toggle t : kAllToggles)
        if (toggleKey(t) == key) return t;
    return std::nullopt;
}

// Answers every key that settingKeys lists, so status may dereference its result; nullopt marks an
// unknown key. userId gives a null value when the manager has none.
std::optional<DynamicValue> settingValue(const BridgeManager& m, std::string_view key) {
    if (key == "isPaired") return DynamicValue(m.isPaired());
    if (key == "userId") return m.userId() ? DynamicValue(*m.userId()) : DynamicValue();
    if (key == "serverUrl") return DynamicValue(m.serverUrl());
    if (key == "unrestrictedMode") return DynamicValue(m.unrestrictedMode());
    if (key == "keepAwake") return DynamicValue(m.keepAwake());
    if (key == "launchAtLogin") return DynamicValue(m.launchAtLogin());
    if (const auto t = toggleNamed(key)) return DynamicValue(m.share(*t));
    return std::nullopt;
}

DynamicMap ok(DynamicValue value) {
    return DynamicMap{{"ok", true}, {"value", std::move(value)}};
}
DynamicMap failed(std::string text) {
    return DynamicMap{{"ok", false}, {"error", std::move(text)}};
}

DynamicMap setSetting(BridgeManager& m, const std::string& key, const std::string& text) {
    // This check comes first because isPaired would pass the checks below and reach the toggle
    // branch, where no toggle has that name.
    if (std::find(std::begin(kReadOnly), std::end(kReadOnly), key) != std::end(kReadOnly))
        return failed(key + " is changed only by pairing and unpairing");
    if (key == "serverUrl") {
        // Stored as given, like the settings window does; an unusable URL only stops connects.
        m.setServerUrl(text);
        m.saveSettings();
        return ok(DynamicValue(m.serverUrl()));
    }
    // settingValue doubles as the test that the key exists, so an unknown key is reported before
    // its value is judged.
    if (!settingValue(m, key)) return failed("unknown setting: " + key);
    const auto on = parseBoolean(text);
    if (!on) return failed("not a boolean for " + key + ": " + text);
    if (key == "unrestrictedMode") {
        m.setUnrestrictedMode(*on);
        m.saveSettings();
    } else if (key == "keepAwake") {
        m.setKeepAwake(*on);  // saves
    } else if (key == "launchAtLogin") {
        m.setLaunchAtLogin(*on);  // saves
    } else {
        // Only toggle keys get here: read-only keys, serverUrl and unknown keys have already
        // returned, so toggleNamed finds one.
        m.setShare(*toggleNamed(key), *on);
        m.saveSettings();
    }
    return ok(*settingValue(m, key));
}

DynamicMap status(const BridgeManager& m) {
    DynamicMap value;
    value.set("isConnected", DynamicValue(m.isConnected()));
    value.set("pairingCode", DynamicValue(m.pairingCode()));
    for (const auto key : settingKeys()) value.set(std::string(key), *settingValue(m, key));
    return value;
}

}  // namespace

std::vector<std::string_view> settingKeys() {
    std::vector<std::string_view> keys{"isPaired", "userId", "serverUrl"};
    for (const Toggle t : kAllToggles) keys.push_back(toggleKey(t));
    keys.insert(keys.end(), {"unrestrictedMode", "keepAwake", "launchAtLogin"});
    return keys;
}

std::optional<bool> parseBoolean(std::string_view text) {
    std::string lower(text);
    // Each byte goes through unsigned char before tolower, as tolower requires. The match ignores
    // case, so "Yes" and "ON" give true, while "2" or "" give nullopt.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true" || lower == "on" || lower == "yes" || lower == "1") return true;
    if (lower == "false" || lower == "off" || lower == "no" || lower == "0") return false;
    return std::nullopt;
}

DynamicMap performControl(BridgeManager& m, const DynamicMap& request) {
    // A missing or non-string field reads as empty, so a request without "command" ends as
    // "unknown command: ".
    const auto text = [&](std::string_view key) -> std::string {
        const auto* v = request.find(key);
        return v && v->asString() ? *v->asString() : std::string();
    };
    const std::string command = text("command");
    if (command == "status") return ok(status(m));
    if (command == "get") {
        if (auto v = settingValue(m, text("key"))) return ok(std::move(*v));
        return failed("unknown setting: " + text("key"));
    }
    if (command == "set") return setSetting(m, text("key"), text("value"));
    if (command == "unpair") {
        m.unpair();
        return ok(DynamicValue("unpaired"));
    }
    if (command == "pair") {
        // Pairing is refused while already paired; otherwise the reply carries the code that
        // startPairing produced.
        if (m.isPaired())
            return failed("this computer is already paired; run 'daridu-agent unpair' first");
        m.startPairing();
        return ok(DynamicValue(m.pairingCode()));
    }
    return failed("unknown command: " + command);
}

}  // namespace daridu::cli
