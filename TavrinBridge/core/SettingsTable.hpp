#pragma once
// The agent's settings in one table: for each key what it holds, its value when nothing is
// stored, whether only pairing changes it, whether assigning it saves by itself, and how to read
// and assign it on a BridgeManager. Loading and saving, the command line, the control socket
// and a settings window all work from this table.

#include <optional>
#include <span>
#include <string_view>

#include "base/DynamicValue.hpp"
#include "core/BridgeSnapshot.hpp"

namespace daridu {

class BridgeManager;

enum class SettingKind {
    Boolean,
    Text,
    OptionalText,  // text, or none: the key is then removed from the store
};

// Where a setting is kept between runs.
enum class SettingHome {
    Defaults,    // the settings store, under its key
    LoginItems,  // the system's login items: read back at start, never written to the store
};

struct SettingRow {
    std::string_view key;
    Field field;
    SettingKind kind;
    bool defaultOn = false;        // Boolean: the value when the key is absent
    std::string_view defaultText;  // Text: the value when the key is absent
    bool readOnly = false;         // changed only by pairing and unpairing
    bool savesItself = false;      // its assignment saves the settings (and acts on the system)
    SettingHome home = SettingHome::Defaults;
    DynamicValue (*get)(const BridgeManager&) = nullptr;
    // The field's assignment with its side effects, given a value of the row's kind (a boolean,
    // a string, or for OptionalText a string or null).
    void (*assign)(BridgeManager&, const DynamicValue&) = nullptr;
};

// Every setting, in the order they are loaded, saved and listed.
std::span<const SettingRow> settingsTable();

// Exact, case-sensitive lookup; nullptr for an unknown key.
const SettingRow* findSetting(std::string_view key);

// The value a row takes when nothing is stored under its key.
DynamicValue defaultValue(const SettingRow& row);

// The value a row reads as from what the store holds under its key. A boolean key that holds
// anything at all is present, so a stored non-boolean reads as false; a text key that holds
// no string falls back to the default.
DynamicValue storedReading(const SettingRow& row, const std::optional<DynamicValue>& stored);

// The value given by a person's tool turned into the row's kind: booleans also from the text
// spellings of parseBoolean, text only from a string; nothing when it does not fit.
std::optional<DynamicValue> valueOfKind(const SettingRow& row, const DynamicValue& value);

// "true"/"on"/"yes"/"1" and "false"/"off"/"no"/"0", in any case.
std::optional<bool> parseBoolean(std::string_view text);

}  // namespace daridu
