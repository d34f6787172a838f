#include "core/BridgeControl.hpp"

#include "core/BridgeManager.hpp"
#include "core/SettingsTable.hpp"

namespace daridu::control {
namespace {

DynamicMap ok(DynamicValue value) {
    return DynamicMap{{"ok", true}, {"value", std::move(value)}};
}

DynamicMap failed(std::string text) {
    return DynamicMap{{"ok", false}, {"error", std::move(text)}};
}

template <class T>
DynamicMap reply(Result<T> result) {
    if (!result) return failed(result.error().description);
    return ok(DynamicValue(std::move(*result)));
}

}  // namespace

DynamicMap status(const BridgeManager& manager) {
    DynamicMap value = manager.snapshot()->toMap();
    value.set("settingsFile", DynamicValue(manager.paths().settingsFile));
    return value;
}

Result<DynamicValue> get(const BridgeManager& manager, std::string_view key) {
    const SettingRow* row = findSetting(key);
    if (!row) return Error{"unknown setting: " + std::string(key)};
    return row->get(manager);
}

Result<DynamicValue> set(BridgeManager& manager, std::string_view key, const DynamicValue& value) {
    const SettingRow* row = findSetting(key);
    if (!row) return Error{"unknown setting: " + std::string(key)};
    if (row->readOnly) return Error{std::string(key) + " is changed only by pairing and unpairing"};
    const auto fitting = valueOfKind(*row, value);
    if (!fitting) {
        const auto* text = value.asString();
        return Error{std::string(row->kind == SettingKind::Boolean ? "not a boolean for "
                                                                   : "not text for ") +
                     std::string(key) + (text ? ": " + *text : std::string())};
    }
    // A setting whose assignment stores it only in memory is saved at once, so that the change
    // outlives the agent.
    row->assign(manager, *fitting);
    if (!row->savesItself) manager.saveSettings();
    return row->get(manager);
}

Result<std::string> pair(BridgeManager& manager) {
    if (manager.isPaired())
        return Error{"this computer is already paired; run 'daridu-agent unpair' first"};
    manager.startPairing();
    return manager.pairingCode();
}

void unpair(BridgeManager& manager) {
    manager.unpair();
}

DynamicMap perform(BridgeManager& manager, const DynamicMap& request) {
    const auto text = [&](std::string_view key) -> std::string {
        const auto* v = request.find(key);
        return v && v->asString() ? *v->asString() : std::string();
    };
    const std::string meant = text("settingsFile");
    const std::string& mine = manager.paths().settingsFile;
    if (!meant.empty() && !mine.empty() && meant != mine)
        return failed("this agent keeps its settings in " + mine + ", not in " + meant);

    const std::string command = text("command");
    if (command == "status") return ok(status(manager));
    if (command == "get") return reply(get(manager, text("key")));
    if (command == "set") {
        const auto* value = request.find("value");
        return reply(set(manager, text("key"), value ? *value : DynamicValue()));
    }
    if (command == "pair") return reply(pair(manager));
    if (command == "unpair") {
        unpair(manager);
        return ok(DynamicValue("unpaired"));
    }
    return failed("unknown command: " + command);
}

}  // namespace daridu::control
