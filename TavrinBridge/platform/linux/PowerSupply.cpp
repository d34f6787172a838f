/*
 * Reads the kernel's power-supply directories under a root and turns the first present system
 * battery into a description map. readFirstPowerSource lists and sorts the entries, skips
 * peripheral supplies, keeps the first battery not marked absent, and records whether any other
 * supply reports an online flag. capacity then derives the percentage, and the mains flags, or
 * failing them the battery's own status, decide the power state. All file access goes through
 * attribute and number, which give none for an unreadable or malformed file, so a missing
 * attribute only leaves its key out.
 */
#include "platform/linux/PowerSupply.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace daridu {
namespace {

// One attribute file's first line, without surrounding white space; none when unreadable.
std::optional<std::string> attribute(const std::filesystem::path& supply, const char* name) {
    std::ifstream in(supply / name);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    // getline has already dropped the newline; a line of only blanks gives an empty string rather
    // than none, so "  Battery\r" becomes "Battery" and "   " becomes "".
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return line.substr(first, last - first + 1);
}

// The whole trimmed text must be a decimal integer: "95%" stops early, and an empty text fails to
// parse, so both give none rather than a partial number.
std::optional<long long> number(const std::filesystem::path& supply, const char* name) {
    const auto text = attribute(supply, name);
    if (!text) return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// The charge in percent: the kernel's own figure, else the ratio of energy or charge now to
// full.
std::optional<long long> capacity(const std::filesystem::path& battery) {
    // The kernel's figure wins when it parses, clamped so that a reading such as 104 becomes 100.
    if (auto percent = number(battery, "capacity")) return std::clamp(*percent, 0LL, 100LL);
    // Energy (µWh) is tried before charge (µAh); a pair is used only when both files parse and
    // full is positive, which also keeps a zero full out of the division.
    for (const auto& [now, full] :
         {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
        const auto n = number(battery, now);
        const auto f = number(battery, full);
        // Example: energy_now 23450000 and energy_full 46900000 give 100.0 * 0.5 = 50.0, rounded
        // to 50; a now above full, as after a recalibration, is clamped to 100.
        if (n && f && *f > 0)
            return std::clamp(std::llround(100.0 * static_cast<double>(*n) / *f), 0LL, 100LL);
    }
    return std::nullopt;
}

bool isPeripheral(const std::filesystem::path& supply) {
    // A missing scope file compares unequal to "Device", so supplies that do not state a scope
    // count as the system's own.
    return attribute(supply, "scope") == "Device";
}

}  // namespace

std::optional<DynamicMap> readFirstPowerSource(const std::string& root) {
    std::error_code ec;
    std::vector<std::filesystem::path> supplies;
    // With the error_code form, a missing or unreadable root sets ec instead of throwing, and the
    // function answers none.
    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
        supplies.push_back(entry.path());
    if (ec) return std::nullopt;
    // Sorting makes "first" mean first by name, so BAT0 is chosen over BAT1 whatever order the
    // directory lists them in.
    std::sort(supplies.begin(), supplies.end());

    std::optional<std::filesystem::path> battery;
    bool sawMains = false;  // a mains, USB or wireless supply that says whether it is online
    bool mainsOnline = false;
    for (const auto& supply : supplies) {
        if (isPeripheral(supply)) continue;
        const auto type = attribute(supply, "type");
        if (type == "Battery") {
            // Only the first battery is kept; one without a present file counts as present, since
            // none is not equal to "0".
            if (!battery && attribute(supply, "present") != "0") battery = supply;
        } else if (auto online = number(supply, "online")) {
            sawMains = true;
            mainsOnline = mainsOnline || *online != 0;
        }
    }
    // Without a battery nothing is described, even when a mains supply is online.
    if (!battery) return std::nullopt;

    // The name is the supply's directory name, e.g. "BAT0".
    DynamicMap description{{"Name", battery->filename().string()}, {"Type", "InternalBattery"}};
    if (auto percent = capacity(*battery))
        description.set("Current Capacity", static_cast<std::int64_t>(*percent));
    std::optional<std::string> state;
    // The online flags take precedence over the battery's status; the status is only consulted
    // when no supply reports one. A status such as "Unknown" leaves the state unset, and the key
    // is then omitted.
    if (sawMains) {
        state = mainsOnline ? "AC Power" : "Battery Power";
    } else if (auto status = attribute(*battery, "status")) {
        if (*status == "Discharging") state = "Battery Power";
        if (*status == "Charging" || *status == "Full" || *status == "Not charging")
            state = "AC Power";
    }
    if (state) description.set("Power Source State", *state);
    return description;
}

}  // namespace daridu
