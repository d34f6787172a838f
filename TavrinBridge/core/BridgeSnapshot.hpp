#pragma once
// The observable state of BridgeManager at one moment, as a value. It is made on the main loop
// and handed to observers, which may pass it on to another thread (a settings window, a
// dashboard) and read it there without locks: a snapshot never changes once made.

#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/DynamicValue.hpp"
#include "core/ActionTable.hpp"

namespace daridu {

// The observable fields of BridgeManager, one per sharing toggle.
enum class Field {
    IsConnected,
    IsPaired,
    PairingCode,
    ServerUrl,
    IsActive,
    LastAction,
    ShareMail,
    ShareCalendar,
    ShareReminders,
    ShareContacts,
    ShareNotes,
    ShareFiles,
    ShareShell,
    ShareBrowser,
    UnrestrictedMode,
    KeepAwake,
    LaunchAtLogin,
    UserId,
};
inline constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::UserId) + 1;

// The field of one sharing toggle.
Field shareField(Toggle toggle);
// The field's name, which is its settings key where it has one ("isPaired", "shareMail", ...).
std::string_view fieldName(Field field);

// A set of fields: what changed between two snapshots.
class FieldSet {
  public:
    void add(Field field) { bits_.set(static_cast<std::size_t>(field)); }
    bool contains(Field field) const { return bits_.test(static_cast<std::size_t>(field)); }
    bool empty() const { return bits_.none(); }
    bool operator==(const FieldSet&) const = default;

  private:
    std::bitset<kFieldCount> bits_;
};

struct BridgeSnapshot {
    bool isConnected = false;
    bool isPaired = false;
    std::string pairingCode;
    std::string serverUrl;
    bool isActive = false;
    std::string lastAction;
    std::array<bool, 8> shares{};  // in the order of kAllToggles
    bool unrestrictedMode = false;
    bool keepAwake = false;
    bool launchAtLogin = false;
    std::optional<std::string> userId;

    // The fields that differ from the snapshot the observers were given before this one; empty
    // in a snapshot that was asked for directly.
    FieldSet changes;

    bool share(Toggle toggle) const { return shares[static_cast<std::size_t>(toggle)]; }
    // One field as a value: a boolean, a string, or null for an absent userId.
    DynamicValue value(Field field) const;
    // Every field under its name.
    DynamicMap toMap() const;
    // The fields whose values differ between two snapshots.
    static FieldSet differences(const BridgeSnapshot& a, const BridgeSnapshot& b);
};

using SnapshotPtr = std::shared_ptr<const BridgeSnapshot>;

}  // namespace daridu
