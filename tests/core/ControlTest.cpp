// The settings table and the operations a person's tools perform on the agent.

#include <gtest/gtest.h>

#include "core/BridgeControl.hpp"
#include "core/SettingsTable.hpp"
#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

TEST(SettingsTable, EveryRowIsComplete) {
    std::set<std::string_view> keys;
    for (const SettingRow& row : settingsTable()) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        EXPECT_EQ(row.key, fieldName(row.field));
        EXPECT_NE(row.get, nullptr) << row.key;
        EXPECT_NE(row.assign, nullptr) << row.key;
        EXPECT_EQ(findSetting(row.key), &row);
        EXPECT_EQ(storedReading(row, std::nullopt), defaultValue(row)) << row.key;
    }
    // The persisted keys, the login item, and the command line's order.
    std::vector<std::string_view> order;
    for (const SettingRow& row : settingsTable()) order.push_back(row.key);
    EXPECT_EQ(order,
              (std::vector<std::string_view>{
                  "isPaired", "userId", "serverUrl", "shareMail", "shareCalendar", "shareReminders",
                  "shareContacts", "shareNotes", "shareFiles", "shareShell", "shareBrowser",
                  "unrestrictedMode", "keepAwake", "launchAtLogin"}));
    EXPECT_EQ(findSetting("ShareMail"), nullptr);
}

struct Reading {
    std::string key;
    std::optional<DynamicValue> stored;
    DynamicValue expected;
};

void PrintTo(const Reading& r, std::ostream* os) {
    *os << r.key;
}

class StoredReading : public ::testing::TestWithParam<Reading> {};

TEST_P(StoredReading, FollowsTheLoadRules) {
    const auto& r = GetParam();
    EXPECT_EQ(storedReading(*findSetting(r.key), r.stored), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredReading,
    ::testing::Values(Reading{"shareMail", std::nullopt, true},
                      Reading{"shareMail", DynamicValue(false), false},
                      Reading{"shareMail", DynamicValue("yes"), false},  // present: not a bool
                      Reading{"unrestrictedMode", std::nullopt, false},
                      Reading{"unrestrictedMode", DynamicValue(true), true},
                      Reading{"isPaired", DynamicValue(1), true},
                      Reading{"serverUrl", std::nullopt, DynamicValue(kDefaultServerUrl)},
                      Reading{"serverUrl", DynamicValue(""), DynamicValue("")},
                      Reading{"serverUrl", DynamicValue(7), DynamicValue(kDefaultServerUrl)},
                      Reading{"userId", std::nullopt, DynamicValue()},
                      Reading{"userId", DynamicValue("u-1"), DynamicValue("u-1")}));

TEST(AppPaths, OneControlSocketPerSettingsFolder) {
    const auto socket = [](const std::string& settings) {
        return AppPaths::controlSocketFor("/run/user/7/tavrin-daridu", settings);
    };
    const std::string mine = socket("/home/a/.config/tavrin-daridu");
    EXPECT_TRUE(mine.starts_with("/run/user/7/tavrin-daridu/control-")) << mine;
    EXPECT_TRUE(mine.ends_with(".sock")) << mine;
    for (const char* same : {"/home/a/.config/tavrin-daridu/", "/home/a//.config/./tavrin-daridu"})
        EXPECT_EQ(socket(same), mine) << same;
    for (const char* other : {"/home/b/.config/tavrin-daridu", "/home/a/.config/tavrin-daridu2"})
        EXPECT_NE(socket(other), mine) << other;
}

TEST(SettingsTable, BooleansReadInTheUsualSpellings) {
    for (const char* yes : {"true", "ON", "yes", "1"}) EXPECT_EQ(parseBoolean(yes), true) << yes;
    for (const char* no : {"false", "off", "No", "0"}) EXPECT_EQ(parseBoolean(no), false) << no;
    EXPECT_EQ(parseBoolean("maybe"), std::nullopt);
}

class Control : public ManagerFixture {
  protected:
    Control() { paths.settingsFile = "/home/u/.config/tavrin-daridu/defaults.json"; }
    DynamicMap ask(DynamicMap request) { return control::perform(*manager, request); }
    static bool ok(const DynamicMap& reply) { return reply.find("ok")->asBool().value_or(false); }
    static std::string error(const DynamicMap& reply) {
        const auto* e = reply.find("error");
        return e && e->asString() ? *e->asString() : std::string();
    }
};

struct SetCase {
    std::string key;
    DynamicValue value;
    std::optional<DynamicValue> held;  // nothing: refused
    std::string refusal;
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.key;
}

class ControlSet : public Control, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ControlSet, ChangesAndSavesOrRefuses) {
    const auto& c = GetParam();
    start();
    const int saves = desktop.defaults->synchronizeCount;
    const auto reply = ask({{"command", "set"}, {"key", c.key}, {"value", c.value}});
    if (!c.held) {
        EXPECT_FALSE(ok(reply));
        EXPECT_NE(error(reply).find(c.refusal), std::string::npos) << error(reply);
        EXPECT_EQ(desktop.defaults->synchronizeCount, saves);
        return;
    }
    ASSERT_TRUE(ok(reply)) << error(reply);
    EXPECT_EQ(*reply.find("value"), *c.held);
    EXPECT_EQ(*control::get(*manager, c.key), *c.held);
    // Saved at once, by the assignment itself or right after it.
    EXPECT_GT(desktop.defaults->synchronizeCount, saves);
    if (findSetting(c.key)->home == SettingHome::Defaults) {
        EXPECT_EQ(desktop.defaults->object(c.key), *c.held);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlSet,
    ::testing::Values(SetCase{"shareShell", "off", DynamicValue(false), ""},
                      SetCase{"shareMail", false, DynamicValue(false), ""},
                      SetCase{"unrestrictedMode", "YES", DynamicValue(true), ""},
                      SetCase{"keepAwake", "on", DynamicValue(true), ""},
                      SetCase{"launchAtLogin", "1", DynamicValue(true), ""},
                      SetCase{"serverUrl", "ws://h/bridge", DynamicValue("ws://h/bridge"), ""},
                      SetCase{"serverUrl", "", DynamicValue(""), ""},
                      SetCase{"shareMail", "maybe", std::nullopt, "not a boolean for shareMail"},
                      SetCase{"serverUrl", true, std::nullopt, "not text for serverUrl"},
                      SetCase{"isPaired", "true", std::nullopt, "only by pairing"},
                      SetCase{"userId", "someone", std::nullopt, "only by pairing"},
                      SetCase{"nonsense", "1", std::nullopt, "unknown setting: nonsense"}));

TEST_F(Control, StatusNamesEveryFieldAndTheSettingsFile) {
    start();
    const auto reply = ask({{"command", "status"}});
    ASSERT_TRUE(ok(reply));
    const DynamicMap& status = *reply.find("value")->asMap();
    for (std::size_t i = 0; i < kFieldCount; ++i)
        EXPECT_TRUE(status.contains(fieldName(static_cast<Field>(i))))
            << fieldName(static_cast<Field>(i));
    EXPECT_EQ(*status.find("settingsFile"), DynamicValue(paths.settingsFile));
    EXPECT_EQ(*status.find("userId"), DynamicValue());
}

TEST_F(Control, PairingIsStartedOnceAndUnpairForgetsIt) {
    start();
    const auto paired = ask({{"command", "pair"}});
    ASSERT_TRUE(ok(paired));
    EXPECT_EQ(*paired.find("value"), DynamicValue(manager->pairingCode()));
    manager->handleMessage(R"({"type":"paired","userId":"u","token":"t"})");
    EXPECT_NE(error(ask({{"command", "pair"}})).find("already paired"), std::string::npos);
    EXPECT_TRUE(ok(ask({{"command", "unpair"}})));
    EXPECT_FALSE(manager->isPaired());
    EXPECT_NE(error(ask({{"command", "frobnicate"}})).find("unknown command"), std::string::npos);
}

TEST_F(Control, AnAgentWithOtherSettingsRefusesAndChangesNothing) {
    start();
    const auto reply = ask({{"command", "set"},
                            {"key", "shareShell"},
                            {"value", "off"},
                            {"settingsFile", "/elsewhere/defaults.json"}});
    EXPECT_FALSE(ok(reply));
    EXPECT_NE(error(reply).find(paths.settingsFile), std::string::npos) << error(reply);
    EXPECT_TRUE(manager->share(Toggle::Shell));
    EXPECT_TRUE(ok(ask({{"command", "set"},
                        {"key", "shareShell"},
                        {"value", "off"},
                        {"settingsFile", DynamicValue(paths.settingsFile)}})));
    EXPECT_FALSE(manager->share(Toggle::Shell));
}

}  // namespace
}  // namespace daridu::test
