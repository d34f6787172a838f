/*
 * Tests the system action family through SystemOn, which pairs a SystemBridge with a simulated
 * desktop and a ScriptRunner with short waits. Each suite sets the simulated host facts, launcher,
 * script engine or clipboard, calls one action, and compares both the DynamicValue returned and
 * what the simulation recorded. Info cases derive their expectations from one full summary with
 * keys replaced or removed, so each case states only its difference. Clipboard cases check the
 * exact script source sent to the engine. The last test reaches every action by its registered
 * name through makeActionHandlers.
 */
#include <gtest/gtest.h>

#include "actions/ActionFamilies.hpp"
#include "actions/automation/SystemFixture.hpp"

namespace daridu::test {
namespace {

using D = AppleEventDescriptor;
using Facts = sim::SimHostFacts::Facts;

// Bytes per GiB (2^30); disk sizes are divided by it without rounding.
constexpr double kGiB = 1073741824.0;

struct InfoCase {
    const char* name;
    Facts facts;
    DynamicMap expected;
};

// Builds the baseline facts and applies change last, so each case edits only the fact it tests.
Facts facts(std::function<void(Facts&)> change) {
    Facts f;
    f.powerSource = DynamicMap{{"Current Capacity", 80}, {"Power Source State", "AC Power"}};
    // 3<<29 bytes free is 1.5 GiB and 1<<34 bytes total is 16 GiB, matching the summary's 1.5 and
    // 16.0.
    f.homeVolume = VolumeSizes{3LL << 29, 1LL << 34};
    f.localizedHostName = "Ann's Laptop";
    f.networkHostName = "ann-laptop.local";
    f.userName = "ann";
    f.osVersion = "Version 14.2 (Build 23C64)";
    // 5400 seconds is the summary's 1.5 uptime hours.
    f.uptimeSeconds = 5400;
    change(f);
    return f;
}

// The summary with every key, and the given ones replaced or left out.
DynamicMap summary(std::initializer_list<DynamicMap::Entry> changes,
                   std::initializer_list<const char*> absent = {}) {
    DynamicMap m{{"battery_percent", 80},
                 {"battery_charging", true},
                 {"disk_free_gb", 1.5},
                 {"disk_total_gb", 16.0},
                 {"hostname", "Ann's Laptop"},
                 {"username", "ann"},
                 {"os_version", "Version 14.2 (Build 23C64)"},
                 {"uptime_hours", 1.5}};
    // Replacements are applied before removals, so a key given in both lists ends up absent.
    for (const auto& [key, value] : changes) m.set(key, value);
    for (const char* key : absent) m.erase(key);
    return m;
}

class SystemInfo : public ::testing::TestWithParam<InfoCase> {};

// Each case gets a fresh SystemOn, and info is called with empty params.
TEST_P(SystemInfo, SummaryOfTheComputer) {
    const auto& c = GetParam();
    SystemOn system;
    system.desktop.hostFacts->set(c.facts);
    EXPECT_EQ(system->info({}), DynamicValue(c.expected));
}

// The charging flag is true for the AC Power state but false for Battery Power, a missing state or
// a non-text state. Capacity passes through unscaled as an integer; a fractional or text capacity
// drops the percent key. A missing free size gives 0.0, while an unreadable volume drops both disk
// keys. Without a localized name, the network host name is used.
INSTANTIATE_TEST_SUITE_P(
    System, SystemInfo,
    ::testing::Values(
        InfoCase{"laptop_on_mains", facts([](Facts&) {}), summary({})},
        InfoCase{"on_battery",
                 facts([](Facts& f) { f.powerSource->set("Power Source State", "Battery Power"); }),
                 summary({{"battery_charging", false}})},
        InfoCase{"state_missing",
                 facts([](Facts& f) { f.powerSource->erase("Power Source State"); }),
                 summary({{"battery_charging", false}})},
        InfoCase{"state_not_text",
                 facts([](Facts& f) { f.powerSource->set("Power Source State", 1); }),
                 summary({{"battery_charging", false}})},
        // Not scaled by any maximum capacity, and only an integer counts.
        InfoCase{"capacity_above_100",
                 facts([](Facts& f) { f.powerSource->set("Current Capacity", 4200); }),
                 summary({{"battery_percent", 4200}})},
        InfoCase{"capacity_not_integer",
                 facts([](Facts& f) { f.powerSource->set("Current Capacity", 80.5); }),
                 summary({}, {"battery_percent"})},
        InfoCase{"capacity_as_text",
                 facts([](Facts& f) { f.powerSource->set("Current Capacity", "80"); }),
                 summary({}, {"battery_percent"})},
        InfoCase{"desktop_without_power_source", facts([](Facts& f) { f.powerSource.reset(); }),
                 summary({}, {"battery_percent", "battery_charging"})},
        InfoCase{"volume_unreadable", facts([](Facts& f) { f.homeVolume.reset(); }),
                 summary({}, {"disk_free_gb", "disk_total_gb"})},
        InfoCase{"volume_attribute_missing",
                 facts([](Facts& f) { f.homeVolume->freeBytes.reset(); }),
                 summary({{"disk_free_gb", 0.0}})},
        InfoCase{"fractional_sizes", facts([](Facts& f) {
                     // 1e9 bytes is about 0.93 GiB and 2.5e11 about 232.83 GiB; the expected
                     // values are the unrounded quotients.
                     f.homeVolume = VolumeSizes{1000000000, 250000000000};
                 }),
                 summary({{"disk_free_gb", 1e9 / kGiB}, {"disk_total_gb", 2.5e11 / kGiB}})},
        InfoCase{"no_localized_name", facts([](Facts& f) { f.localizedHostName.reset(); }),
                 summary({{"hostname", "ann-laptop.local"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// opened lists what the simulated launcher recorded, such as "app:Safari"; empty means it was
// never asked.
struct LaunchCase {
    const char* name;
    ActionParams params;
    DynamicValue expected;
    std::vector<std::string> opened;
};

class LaunchApp : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchApp, OpensByTheSystemsNameLookup) {
    const auto& c = GetParam();
    SystemOn system;
    EXPECT_EQ(system->launchApp(c.params), c.expected);
    EXPECT_EQ(system.desktop.appLauncher->opened(), c.opened);
}

// The name goes to the lookup exactly as given. An empty string is still looked up and fails with
// "Could not find app: ". A missing, numeric or list value fails earlier with "app name required",
// and nothing is opened.
INSTANTIATE_TEST_SUITE_P(
    System, LaunchApp,
    ::testing::Values(
        LaunchCase{"installed",
                   {{"app", "Safari"}},
                   DynamicMap{{"status", "launched"}, {"app", "Safari"}},
                   {"app:Safari"}},
        // The name comes back as given, not as the system spells it.
        LaunchCase{"other_case",
                   {{"app", "textedit"}},
                   DynamicMap{{"status", "launched"}, {"app", "textedit"}},
                   {"app:textedit"}},
        LaunchCase{"not_installed",
                   {{"app", "Photoshop"}},
                   errorResult("Could not find app: Photoshop"),
                   {}},
        LaunchCase{"empty_name", {{"app", ""}}, errorResult("Could not find app: "), {}},
        LaunchCase{"missing", {}, errorResult("app name required"), {}},
        LaunchCase{"number", {{"app", 5}}, errorResult("app name required"), {}},
        LaunchCase{
            "list", {{"app", DynamicArray{"Safari"}}}, errorResult("app name required"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The launcher's error description is appended to "Failed to launch: ".
TEST(LaunchAppFailure, ALauncherThatCannotRunGivesItsReason) {
    SystemOn system;
    system.desktop.appLauncher->failWith(Error{"No such file or directory"});
    EXPECT_EQ(system->launchApp({{"app", "Safari"}}),
              errorResult("Failed to launch: No such file or directory"));
}

// The exact source the read action must send, line breaks and indentation included.
const std::string kReadScript =
    "tell application \"System Events\"\n    set clipContent to the clipboard\n"
    "    return clipContent\nend tell";

// A nullopt answer leaves the engine unprogrammed, and refuse makes the engine refuse to create
// the script.
struct ClipboardReadCase {
    const char* name;
    std::optional<ScriptExecution> answer;
    bool refuse;
    DynamicValue expected;
};

class ClipboardRead : public ::testing::TestWithParam<ClipboardReadCase> {};

// Sources are checked only when creation is allowed, because a refused script is never recorded.
TEST_P(ClipboardRead, RunsTheReadScript) {
    const auto& c = GetParam();
    SystemOn system;
    if (c.answer) system.desktop.scriptEngine->answer(*c.answer);
    system.desktop.scriptEngine->refuseCreate = c.refuse;
    EXPECT_EQ(system->clipboardRead({}), c.expected);
    if (!c.refuse) EXPECT_EQ(system.desktop.scriptEngine->sources(), std::vector{kReadScript});
}

// An empty execution gives empty content. An error dictionary with a message gives that message;
// an empty dictionary gives the action's own "Clipboard read failed".
INSTANTIATE_TEST_SUITE_P(
    System, ClipboardRead,
    ::testing::Values(ClipboardReadCase{"text", ScriptExecution{{}, D::text("copied \"text\"\n")},
                                        false, DynamicMap{{"content", "copied \"text\"\n"}}},
                      ClipboardReadCase{"no_text", ScriptExecution{}, false,
                                        DynamicMap{{"content", ""}}},
                      ClipboardReadCase{"script_error",
                                        ScriptExecution{DynamicMap{{"NSAppleScriptErrorMessage",
                                                                    "System Events got an error"}},
                                                        {}},
                                        false, errorResult("System Events got an error")},
                      ClipboardReadCase{"error_without_message", ScriptExecution{DynamicMap{}, {}},
                                        false, errorResult("Clipboard read failed")},
                      ClipboardReadCase{"refused", std::nullopt, true,
                                        errorResult("Failed to create AppleScript")}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty scripts list marks a case whose text is rejected: the action must answer "text
// required" and run nothing.
struct ClipboardWriteCase {
    const char* name;
    ActionParams params;
    std::vector<std::string> scripts;
};

class ClipboardWrite : public ::testing::TestWithParam<ClipboardWriteCase> {};

TEST_P(ClipboardWrite, RunsTheWriteScriptWithTheTextEscaped) {
    const auto& c = GetParam();
    SystemOn system;
    const auto expected = c.scripts.empty() ? errorResult("text required")
                                            : DynamicValue(DynamicMap{{"status", "written"}});
    EXPECT_EQ(system->clipboardWrite(c.params), expected);
    EXPECT_EQ(system.desktop.scriptEngine->sources(), c.scripts);
}

// Quotes and backslashes are escaped, including the two characters backslash-n, while the real
// newline stays as it is. Missing, numeric and null text run no script.
INSTANTIATE_TEST_SUITE_P(
    System, ClipboardWrite,
    ::testing::Values(
        ClipboardWriteCase{"plain", {{"text", "hello"}}, {"set the clipboard to \"hello\""}},
        ClipboardWriteCase{"quotes_backslashes_breaks",
                           {{"text", "say \"hi\"\\n\nC:\\dir\\"}},
                           {"set the clipboard to \"say \\\"hi\\\"\\\\n\nC:\\\\dir\\\\\""}},
        ClipboardWriteCase{"empty", {{"text", ""}}, {"set the clipboard to \"\""}},
        ClipboardWriteCase{"missing", {}, {}}, ClipboardWriteCase{"number", {{"text", 42}}, {}},
        ClipboardWriteCase{"null", {{"text", nullptr}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An error without a message falls back to "Clipboard write failed"; one with a message reports
// it.
TEST(ClipboardWriteFailure, ScriptErrorsGiveTheirMessageOrTheActionsOwn) {
    SystemOn system;
    system.desktop.scriptEngine->answer(
        ScriptExecution{DynamicMap{{"NSAppleScriptErrorNumber", 1}}, {}});
    EXPECT_EQ(system->clipboardWrite({{"text", "x"}}), errorResult("Clipboard write failed"));
    system.desktop.scriptEngine->answer(
        ScriptExecution{DynamicMap{{"NSAppleScriptErrorMessage", "Not allowed"}}, {}});
    EXPECT_EQ(system->clipboardWrite({{"text", "x"}}), errorResult("Not allowed"));
}

// Without a script engine the clipboard is the platform's own service; without one either,
// the actions answer their own failure messages.
TEST(ClipboardWithoutScripts, UsesThePlatformClipboardOrSaysItFailed) {
    SystemOn system;
    // With scripting unavailable, writes and reads go through the simulated clipboard, which
    // stores the text unescaped.
    system.desktop.scriptEngine->available = false;
    EXPECT_EQ(system->clipboardWrite({{"text", "a \"b\""}}), (DynamicMap{{"status", "written"}}));
    EXPECT_EQ(system.desktop.clipboard->text(), "a \"b\"");
    EXPECT_EQ(system->clipboardRead({}), (DynamicMap{{"content", "a \"b\""}}));
    EXPECT_TRUE(system.desktop.scriptEngine->sources().empty());

    // With the clipboard unavailable too, both actions fail with their own messages, but a missing
    // text is still rejected with "text required".
    system.desktop.clipboard->available = false;
    EXPECT_EQ(system->clipboardRead({}), errorResult("Clipboard read failed"));
    EXPECT_EQ(system->clipboardWrite({{"text", "x"}}), errorResult("Clipboard write failed"));
    EXPECT_EQ(system->clipboardWrite({}), errorResult("text required"));
}

// Builds every handler from the desktop's platform and looks each one up by its action name. The
// 64x48 desktop gives the screenshot action something to capture.
TEST(SystemActions, EverySystemActionAnswersThroughTheRegistry) {
    sim::SimDesktop desktop;
    desktop.screen->showDesktop(64, 48);
    const auto handlers = makeActionHandlers(desktop.platform(), shortScriptTimings());
    const auto call = [&](std::string_view action, ActionParams params = {}) {
        return (*handlers.find(findAction(action)->id))(params);
    };
    EXPECT_TRUE(call("system.info").asMap()->contains("uptime_hours"));
    EXPECT_TRUE(call("system.screenshot").asMap()->contains("base64"));
    EXPECT_EQ(call("system.launch_app", {{"app", "Mail"}}),
              (DynamicMap{{"status", "launched"}, {"app", "Mail"}}));
    EXPECT_EQ(call("system.clipboard_write", {{"text", "t"}}), (DynamicMap{{"status", "written"}}));
    EXPECT_EQ(call("system.clipboard_read"), (DynamicMap{{"content", ""}}));
}

}  // namespace
}  // namespace daridu::test
