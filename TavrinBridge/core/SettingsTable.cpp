#include "core/SettingsTable.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "core/BridgeManager.hpp"

namespace daridu {
namespace {

template <Toggle T>
DynamicValue getShare(const BridgeManager& m) {
    return m.share(T);
}

template <Toggle T>
void assignShare(BridgeManager& m, const DynamicValue& v) {
    m.setShare(T, v.asBool().value_or(false));
}

template <Toggle T>
SettingRow shareRow() {
    return {.key = toggleKey(T),
            .field = shareField(T),
            .kind = SettingKind::Boolean,
            .defaultOn = true,
            .get = &getShare<T>,
            .assign = &assignShare<T>};
}

bool boolOf(const DynamicValue& v) {
    return v.asBool().value_or(false);
}

}  // namespace

// A friend of BridgeManager: the read-only rows assign private fields while loading.
std::span<const SettingRow> settingsTable() {
    static const std::array<SettingRow, 14> rows = {
        SettingRow{
            .key = "isPaired",
            .field = Field::IsPaired,
            .kind = SettingKind::Boolean,
            .readOnly = true,
            .get = [](const BridgeManager& m) { return DynamicValue(m.isPaired()); },
            .assign = [](BridgeManager& m, const DynamicValue& v) { m.setPaired(boolOf(v)); }},
        SettingRow{.key = "userId",
                   .field = Field::UserId,
                   .kind = SettingKind::OptionalText,
                   .readOnly = true,
                   .get =
                       [](const BridgeManager& m) {
                           return m.userId() ? DynamicValue(*m.userId()) : DynamicValue();
                       },
                   .assign =
                       [](BridgeManager& m, const DynamicValue& v) {
                           m.userId_ = v.asString() ? std::optional(*v.asString()) : std::nullopt;
                       }},
        SettingRow{.key = "serverUrl",
                   .field = Field::ServerUrl,
                   .kind = SettingKind::Text,
                   .defaultText = kDefaultServerUrl,
                   .get = [](const BridgeManager& m) { return DynamicValue(m.serverUrl()); },
                   .assign =
                       [](BridgeManager& m, const DynamicValue& v) {
                           m.setServerUrl(v.asString() ? *v.asString() : std::string());
                       }},
        shareRow<Toggle::Mail>(),
        shareRow<Toggle::Calendar>(),
        shareRow<Toggle::Reminders>(),
        shareRow<Toggle::Contacts>(),
        shareRow<Toggle::Notes>(),
        shareRow<Toggle::Files>(),
        shareRow<Toggle::Shell>(),
        shareRow<Toggle::Browser>(),
        SettingRow{.key = "unrestrictedMode",
                   .field = Field::UnrestrictedMode,
                   .kind = SettingKind::Boolean,
                   .get = [](const BridgeManager& m) { return DynamicValue(m.unrestrictedMode()); },
                   .assign = [](BridgeManager& m,
                                const DynamicValue& v) { m.setUnrestrictedMode(boolOf(v)); }},
        SettingRow{
            .key = "keepAwake",
            .field = Field::KeepAwake,
            .kind = SettingKind::Boolean,
            .savesItself = true,
            .get = [](const BridgeManager& m) { return DynamicValue(m.keepAwake()); },
            .assign = [](BridgeManager& m, const DynamicValue& v) { m.setKeepAwake(boolOf(v)); }},
        SettingRow{.key = "launchAtLogin",
                   .field = Field::LaunchAtLogin,
                   .kind = SettingKind::Boolean,
                   .savesItself = true,
                   .home = SettingHome::LoginItems,
                   .get = [](const BridgeManager& m) { return DynamicValue(m.launchAtLogin()); },
                   .assign = [](BridgeManager& m,
                                const DynamicValue& v) { m.setLaunchAtLogin(boolOf(v)); }},
    };
    return rows;
}

const SettingRow* findSetting(std::string_view key) {
    for (const auto& row : settingsTable())
        if (row.key == key) return &row;
    return nullptr;
}

DynamicValue defaultValue(const SettingRow& row) {
    switch (row.kind) {
        case SettingKind::Boolean:
            return row.defaultOn;
        case SettingKind::Text:
            return row.defaultText;
        case SettingKind::OptionalText:
            break;
    }
    return {};
}

DynamicValue storedReading(const SettingRow& row, const std::optional<DynamicValue>& stored) {
    if (!stored) return defaultValue(row);
    if (row.kind == SettingKind::Boolean) return stored->asBool().value_or(false);
    if (const auto* text = stored->asString()) return *text;
    return defaultValue(row);
}

std::optional<DynamicValue> valueOfKind(const SettingRow& row, const DynamicValue& value) {
    if (row.kind == SettingKind::Boolean) {
        if (value.isBool()) return value;
        if (const auto* text = value.asString())
            if (const auto on = parseBoolean(*text)) return DynamicValue(*on);
        return std::nullopt;
    }
    if (value.isString()) return value;
    if (row.kind == SettingKind::OptionalText && value.isNull()) return value;
    return std::nullopt;
}

std::optional<bool> parseBoolean(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true" || lower == "on" || lower == "yes" || lower == "1") return true;
    if (lower == "false" || lower == "off" || lower == "no" || lower == "0") return false;
    return std::nullopt;
}

}  // namespace daridu
