#pragma once
// The action vocabulary with its access gates: one declarative table for all 56 actions.

#include <optional>
#include <span>
#include <string_view>

namespace daridu {

// The per-data-source sharing toggles of BridgeManager.
enum class Toggle { Mail, Calendar, Reminders, Contacts, Notes, Files, Shell, Browser };

inline constexpr Toggle kAllToggles[] = {Toggle::Mail,     Toggle::Calendar, Toggle::Reminders,
                                         Toggle::Contacts, Toggle::Notes,    Toggle::Files,
                                         Toggle::Shell,    Toggle::Browser};

// Settings key ("shareMail", ...) and refusal message ("Mail sharing disabled", ...).
std::string_view toggleKey(Toggle toggle);
std::string_view toggleRefusal(Toggle toggle);

// Where a failed reading action is retried through the application's UI tree.
struct Fallback {
    std::string_view word;
    std::string_view app;
};

struct ActionRow {
    std::string_view action;
    std::optional<Toggle> toggle;
    std::string_view unrestrictedMessage;  // empty: Unrestricted Mode is not needed
    std::optional<Fallback> fallback;
};

std::span<const ActionRow> actionTable();

// Exact, case-sensitive lookup; nullptr for an unknown action.
const ActionRow* findAction(std::string_view action);

}  // namespace daridu
