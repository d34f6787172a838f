#pragma once
// The settings window's logic without the toolkit: the typed DELETE confirmation, the address
// of the service's disconnect endpoint, and the texts.

#include <string>
#include <string_view>

namespace daridu::ui {

// The typed text, upper-cased, is exactly "DELETE" ("delete" counts, "DELETE " does not).
bool isDeleteConfirmed(std::string_view typed);
// From 0 to 1: the positions where the upper-cased text and "DELETE" hold the same character,
// compared as far as the shorter reaches, divided by 6 ("DXLETE" 5/6, "DEL" 3/6, "DELETEXX" 1).
double deleteProgress(std::string_view typed);

// The disconnect endpoint for a WebSocket address: every "wss://" becomes "https://", then
// every "ws://" "http://", every "/bridge" is removed, and "/api/bridge/disconnect" appended.
std::string disconnectEndpoint(std::string_view serverUrl);

namespace text {
inline constexpr std::string_view kSettingsTitle = "Tavrin Daridu Settings";
inline constexpr std::string_view kConnection = "Connection";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kConnected = "Connected";
inline constexpr std::string_view kDisconnected = "Disconnected";
inline constexpr std::string_view kServer = "Server";
inline constexpr std::string_view kServerPlaceholder = "Server URL";
inline constexpr std::string_view kUnpair = "Unpair";
inline constexpr std::string_view kLaunch = "Launch";
inline constexpr std::string_view kStartAtLogin = "Start at login";
inline constexpr std::string_view kYourData = "Your Data";
inline constexpr std::string_view kRemoveTitle = "Disconnect and remove Daridu data";
inline constexpr std::string_view kRemoveExplanation =
    "Unpairs this Mac, removes your Daridu connection from Tavrin's servers, and clears any "
    "cached Daridu data. Your conversations, memory, and other Tavrin data are not affected.";
inline constexpr std::string_view kConfirmPlaceholder = "Type DELETE";
inline constexpr std::string_view kRemove = "Remove";
inline constexpr std::string_view kRemoving = "Removing...";
inline constexpr std::string_view kDashboardHint =
    "To wipe all Tavrin data (conversations, memory, etc.), use the dashboard Settings tab.";
inline constexpr std::string_view kRemoved = "Daridu disconnected and data removed.";
inline constexpr std::string_view kInvalidUrl = "Error: invalid server URL";
// "Error: server returned 401. Try from the dashboard instead."
std::string serverReturned(unsigned status);
// "Error: " + the failure's description.
std::string sendFailed(std::string_view description);
}  // namespace text

}  // namespace daridu::ui
