#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "actions/ActionFamilies.hpp"
#include "platform/Platform.hpp"
#include "platform/linux/EnvironmentFile.hpp"
#include "platform/linux/LinuxHostFacts.hpp"
#include "platform/linux/LinuxPlatform.hpp"
#include "platform/linux/PowerSupply.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

// A fake /sys/class/power_supply: each supply a folder of one-line attribute files.
using Supply = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

void makeSupplies(const TempDir& root, const std::vector<Supply>& supplies) {
    for (const auto& [name, attributes] : supplies) {
        std::filesystem::create_directories(root.path() / name);
        for (const auto& [file, value] : attributes)
            std::ofstream(root.path() / name / file) << value << "\n";
    }
}

struct PowerCase {
    const char* name;
    std::vector<Supply> supplies;
    std::optional<DynamicMap> expected;
};

class PowerSupplyReader : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerSupplyReader, DescribesTheFirstSystemBattery) {
    const auto& c = GetParam();
    TempDir root;
    makeSupplies(root, c.supplies);
    EXPECT_EQ(readFirstPowerSource(root.path().string()), c.expected);
}

DynamicMap battery(const char* name, std::optional<int> percent, std::optional<const char*> state) {
    DynamicMap m{{"Name", name}, {"Type", "InternalBattery"}};
    if (percent) m.set("Current Capacity", *percent);
    if (state) m.set("Power Source State", *state);
    return m;
}

const Supply kMainsOn{"AC", {{"type", "Mains"}, {"online", "1"}}};
const Supply kMainsOff{"AC", {{"type", "Mains"}, {"online", "0"}}};

INSTANTIATE_TEST_SUITE_P(
    Linux, PowerSupplyReader,
    ::testing::Values(
        PowerCase{"no_supplies", {}, std::nullopt},
        PowerCase{"desktop_with_mains_only", {kMainsOn}, std::nullopt},
        PowerCase{
            "charging_on_mains",
            {kMainsOn, {"BAT0", {{"type", "Battery"}, {"capacity", "57"}, {"status", "Charging"}}}},
            battery("BAT0", 57, "AC Power")},
        // Full on mains still counts as mains power, as the power source's state does.
        PowerCase{
            "full_on_mains",
            {kMainsOn, {"BAT0", {{"type", "Battery"}, {"capacity", "100"}, {"status", "Full"}}}},
            battery("BAT0", 100, "AC Power")},
        PowerCase{"on_battery",
                  {kMainsOff,
                   {"BAT0", {{"type", "Battery"}, {"capacity", "31"}, {"status", "Discharging"}}}},
                  battery("BAT0", 31, "Battery Power")},
        PowerCase{"no_mains_entry_status_decides",
                  {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Not charging"}}}},
                  battery("BAT0", 90, "AC Power")},
        PowerCase{"unknown_status_without_mains",
                  {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Unknown"}}}},
                  battery("BAT0", 90, std::nullopt)},
        PowerCase{
            "capacity_from_energy",
            {kMainsOff,
             {"BAT1",
              {{"type", "Battery"}, {"energy_now", "25000000"}, {"energy_full", "50000000"}}}},
            battery("BAT1", 50, "Battery Power")},
        PowerCase{"no_capacity",
                  {kMainsOff, {"BAT0", {{"type", "Battery"}, {"capacity", "n/a"}}}},
                  battery("BAT0", std::nullopt, "Battery Power")},
        // A mouse's battery and an absent slot are not the computer's.
        PowerCase{
            "peripherals_and_absent_left_out",
            {kMainsOff,
             {"BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}}},
             {"BAT1", {{"type", "Battery"}, {"capacity", "64"}}},
             {"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}}}},
            battery("BAT1", 64, "Battery Power")},
        PowerCase{"first_in_name_order",
                  {kMainsOn,
                   {"BAT1", {{"type", "Battery"}, {"capacity", "20"}}},
                   {"BAT0", {{"type", "Battery"}, {"capacity", "70"}}}},
                  battery("BAT0", 70, "AC Power")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PowerSupplyReader, AMissingFolderMeansNoBattery) {
    EXPECT_EQ(readFirstPowerSource("/nonexistent/power_supply"), std::nullopt);
}

TEST(EnvironmentFile, ValuesTable) {
    const std::string text =
        "NAME=\"Debian GNU/Linux\"\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "  ID=debian\n"
        "VERSION_ID='12'\n"
        "QUOTED=\"say \\\"hi\\\" for \\$5 \\\\ \\n\"\n"
        "# COMMENTED=1\n"
        "EMPTY=\n"
        "TWICE=first\nTWICE=second\r\n";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME", "Debian GNU/Linux"},
        {"ID", "debian"},
        {"VERSION_ID", "12"},
        {"QUOTED", "say \"hi\" for $5 \\ \\n"},
        {"EMPTY", ""},
        {"TWICE", "second"},
        {"COMMENTED", std::nullopt},
        {"PRETTY", std::nullopt},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(environmentFileValue(text, key), expected) << key;
}

TEST(LinuxHostFacts, ReadsItsSources) {
    TempDir dir;
    std::ofstream(dir / "os-release") << "ID=test\nPRETTY_NAME=\"Test Linux 1 (tiny)\"\n";
    std::ofstream(dir / "machine-info") << "PRETTY_HOSTNAME=\"Ann's Laptop\"\n";
    HostFactSources sources;
    sources.powerSupplyRoot = dir / "none";
    sources.osReleaseFiles = {dir / "missing-os-release", dir / "os-release"};
    sources.machineInfoFile = dir / "machine-info";
    LinuxHostFacts facts(dir.path().string(), sources);

    EXPECT_EQ(facts.osVersion(), "Test Linux 1 (tiny)");
    EXPECT_EQ(facts.localizedHostName(), "Ann's Laptop");
    EXPECT_EQ(facts.firstPowerSource(), std::nullopt);
    const auto volume = facts.homeVolume();
    ASSERT_TRUE(volume);
    ASSERT_TRUE(volume->freeBytes && volume->totalBytes);
    EXPECT_GT(*volume->totalBytes, 0);
    EXPECT_LE(*volume->freeBytes, *volume->totalBytes);
    EXPECT_GT(facts.uptimeSeconds(), 0);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(facts.networkHostName(), host);
    EXPECT_EQ(facts.userName(), ::getpwuid(::geteuid())->pw_name);
}

TEST(LinuxHostFacts, FallsBackWhenFilesSayNothing) {
    TempDir dir;
    std::ofstream(dir / "machine-info") << "CHASSIS=laptop\n";
    HostFactSources sources;
    sources.osReleaseFiles = {dir / "missing"};
    sources.machineInfoFile = dir / "machine-info";
    LinuxHostFacts facts(dir / "no-such-home", sources);
    EXPECT_EQ(facts.localizedHostName(), std::nullopt);
    EXPECT_EQ(facts.osVersion().rfind("Linux ", 0), 0u);  // the kernel's name and release
    EXPECT_EQ(facts.homeVolume(), std::nullopt);
}

// Every service is there on the native platform; those Linux lacks so far say so.
TEST(LinuxPlatform, FillsEveryDesktopService) {
    const Platform p = nativePlatform();
    ASSERT_TRUE(p.scriptEngine && p.screenCapture && p.hostFacts && p.appLauncher && p.clipboard);
    EXPECT_FALSE(p.scriptEngine->isAvailable());
    EXPECT_EQ(p.scriptEngine->create("return 1"), nullptr);
    EXPECT_FALSE(p.screenCapture->isAvailable());
    EXPECT_EQ(p.screenCapture->captureDesktop(), std::nullopt);
    EXPECT_FALSE(p.clipboard->isAvailable());
    EXPECT_TRUE(p.hostFacts->isAvailable());
    EXPECT_TRUE(p.appLauncher->isAvailable());
}

// On Linux today the system actions answer with their own failure messages where a service is
// missing, and with real facts where it is not.
TEST(LinuxPlatform, SystemActionsAnswerWithoutTheMissingServices) {
    // No display: the screen and clipboard actions say that one is needed.
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";
    ::unsetenv("DISPLAY");
    const auto handlers = makeActionHandlers(nativePlatform(), Timings{});
    if (!savedDisplay.empty()) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    const auto call = [&](std::string_view action, ActionParams params = {}) {
        return (*handlers.find(findAction(action)->id))(params);
    };
    const auto noDisplay = errorResult(std::string(kNoX11DisplayMessage));
    EXPECT_EQ(call("system.screenshot"), noDisplay);
    EXPECT_EQ(call("system.clipboard_read"), noDisplay);
    EXPECT_EQ(call("system.clipboard_write", {{"text", "x"}}), noDisplay);
    EXPECT_EQ(call("input.key_type", {{"text", "x"}}), noDisplay);
    const auto info = call("system.info");
    ASSERT_TRUE(info.isMap());
    for (const char* key : {"hostname", "username", "os_version", "uptime_hours"})
        EXPECT_TRUE(info.asMap()->contains(key)) << key;
}

}  // namespace
}  // namespace daridu::test
