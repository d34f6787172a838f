/*
 * Lets DARIDU_DEV_TIMINGS override four of the agent's waits. Entries are name=duration pairs
 * separated by commas. Each good entry replaces its field, each bad one is reported and skipped,
 * and the rest still apply.
 */
#include "app/DevTimings.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "base/Log.hpp"

namespace daridu::cli {
namespace {

std::optional<Timings::Duration> readDuration(std::string_view text) {
    long long number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars takes the leading digits, and the rest must be exactly "ms" or "s": "500ms" and
    // "5s" pass, while "0s", "1m", "5 s" and " 5s" give nullopt.
    if (ec != std::errc() || number <= 0) return std::nullopt;
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (unit == "ms") return std::chrono::milliseconds(number);
    if (unit == "s") return std::chrono::seconds(number);
    return std::nullopt;
}

}  // namespace

Timings applyDevTimings(Timings timings, std::string_view settings,
                        std::vector<std::string>& problems) {
    while (!settings.empty()) {
        const auto comma = settings.find(',');
        const auto entry = settings.substr(0, comma);
        settings =
            comma == std::string_view::npos ? std::string_view{} : settings.substr(comma + 1);
        // Empty entries, as in "ping=1s,,request=5s" or after a trailing comma, are skipped
        // without a report.
        if (entry.empty()) continue;
        const auto eq = entry.find('=');
        const auto name = entry.substr(0, eq);
        const auto value =
            eq == std::string_view::npos ? std::nullopt : readDuration(entry.substr(eq + 1));
        Timings::Duration* field = name == "request"     ? &timings.requestTimeout
                                   : name == "ping"      ? &timings.pingInterval
                                   : name == "reconnect" ? &timings.reconnectDelay
                                   : name == "activity"  ? &timings.activityReset
                                                         : nullptr;
        // An entry without '=', with an unknown name or with a bad duration is reported; a later
        // entry for the same name overrides an earlier one.
        if (!field || !value) {
            problems.push_back("DARIDU_DEV_TIMINGS: ignored '" + std::string(entry) + "'");
            continue;
        }
        *field = *value;
    }
    return timings;
}

Timings timingsFromEnvironment(Timings base) {
    const char* settings = std::getenv("DARIDU_DEV_TIMINGS");
    // An unset or empty variable leaves base unchanged.
    if (!settings || !*settings) return base;
    std::vector<std::string> problems;
    base = applyDevTimings(base, settings, problems);
    for (const auto& p : problems) logLine(p);
    return base;
}

}  // namespace daridu::cli
