// The agent's own settings, credential, lock, control socket folder and start-at-login entry are
// refused to every file action, wherever they lie; a folder holding them can be read but not
// changed as a whole.

#include "actions/files/FileFixture.hpp"
#include "platform/AppPaths.hpp"

namespace daridu::testing {
namespace {

// Builds a FileBridge whose private paths come from this fixture's own folders, so refusals are
// tested against files created here rather than any real user's settings.
class OwnFilesTest : public FileActionTest {
  protected:
    void SetUp() override {
        FileActionTest::SetUp();
        // The settings, lock and credential exist; the login item does not, so writing it tests
        // refusing a path that is not there yet.
        writeText(at(".config/tavrin-daridu/defaults.json"), R"({"shareShell": false})");
        writeText(at(".config/tavrin-daridu/agent.lock"), "");
        writeText(at(".config/other/app.conf"), "other");
        writeText(at(".local/share/tavrin-daridu/bridgeToken"), "token");
        fs::create_directories(at(".config/autostart"));
        // The runtime folder lies outside home, so refusal can only come from the private list,
        // not from the home rule.
        fs::create_directories(outside() + "/run/tavrin-daridu");
        // The settings reached through a link, as a person may keep them.
        fs::create_symlink(at(".config/tavrin-daridu"), at("cfg"));
        writeText(at("mine.txt"), "mine");

        // Only these five fields are filled; privatePaths() turns them into the list the bridge
        // refuses.
        AppPaths paths;
        paths.settingsFile = at(".config/tavrin-daridu/defaults.json");
        paths.lockFile = at(".config/tavrin-daridu/agent.lock");
        paths.runtimeFolder = outside() + "/run/tavrin-daridu";
        paths.credentialFile = at(".local/share/tavrin-daridu/bridgeToken");
        paths.loginItemFile = at(".config/autostart/tavrin-daridu.desktop");
        // A default-constructed stop_token has no stop state, so a stop is never requested during
        // these tests.
        bridge_ = std::make_shared<FileBridge>(home(), toolsWithoutIndex(), trash_,
                                               std::stop_token{}, paths.privatePaths());
        FileBridge::addActions(handlers_, bridge_);
    }

    // Looks the word up as "files.<word>" and runs its handler directly; the word must name a
    // registered file action.
    ActionResult call(const std::string& word, const ActionParams& params) const {
        return (*handlers_.find(findAction("files." + word)->id))(params);
    }
    // The expected message names the absolute path, with links already followed.
    std::string refusal(std::string_view relative) const {
        return "Access denied: " + at(relative) + " holds Tavrin Daridu's own settings";
    }

    ActionRegistry handlers_;
};

// Each action must fail naming the private path it would reach; through the "cfg" link the message
// names the real settings folder.
TEST_F(OwnFilesTest, EveryActionRefusesThemAndSaysWhy) {
    struct Case {
        std::string word;
        ActionParams params;
        std::string refused;  // the path the refusal names, relative to home
    };
    const auto path = [](const char* p) { return DynamicValue(p); };
    const std::vector<Case> cases = {
        {"read",
         {{"path", path("~/.config/tavrin-daridu/defaults.json")}},
         ".config/tavrin-daridu/defaults.json"},
        {"read", {{"path", path("~/cfg/defaults.json")}}, ".config/tavrin-daridu/defaults.json"},
        {"info", {{"path", path("~/.local/share/tavrin-daridu")}}, ".local/share/tavrin-daridu"},
        {"list", {{"path", path("~/.config/tavrin-daridu")}}, ".config/tavrin-daridu"},
        {"write",
         {{"path", path("~/.config/tavrin-daridu/defaults.json")},
          {"content", path(R"({"shareShell": true})")}},
         ".config/tavrin-daridu/defaults.json"},
        {"write",
         {{"path", path("~/.config/autostart/tavrin-daridu.desktop")}, {"content", path("x")}},
         ".config/autostart/tavrin-daridu.desktop"},
        {"edit",
         {{"path", path("~/cfg/defaults.json")},
          {"old_string", path("false")},
          {"new_string", path("true")}},
         ".config/tavrin-daridu/defaults.json"},
        {"delete",
         {{"path", path("~/.config/tavrin-daridu/agent.lock")}},
         ".config/tavrin-daridu/agent.lock"},
        // Whatever holds them cannot go as a whole either.
        {"delete", {{"path", path("~/.config")}}, ".config"},
        {"delete", {{"path", path("~")}}, ""},
        {"move", {{"from", path("~/.local")}, {"to", path("~/old-local")}}, ".local"},
        {"move",
         {{"from", path("~/mine.txt")}, {"to", path("~/.config/tavrin-daridu/x.json")}},
         ".config/tavrin-daridu/x.json"},
        {"move",
         {{"from", path("~/mine.txt")}, {"to", path("~/cfg/defaults.json")}},
         ".config/tavrin-daridu/defaults.json"},
        {"grep",
         {{"pattern", path("share")}, {"path", path(".config/tavrin-daridu")}},
         ".config/tavrin-daridu"},
        {"glob",
         {{"pattern", path("*")}, {"path", path(".local/share/tavrin-daridu")}},
         ".local/share/tavrin-daridu"},
        {"search", {{"query", path("defaults")}, {"path", path("~/cfg")}}, ".config/tavrin-daridu"},
    };
    // An empty relative path stands for home itself, so the message is built from home() directly.
    for (const auto& c : cases) {
        const std::string expected =
            c.refused.empty() ? "Access denied: " + home() + " holds Tavrin Daridu's own settings"
                              : refusal(c.refused);
        EXPECT_EQ(error(call(c.word, c.params)), expected) << c.word << " " << c.refused;
    }
    // After every call the files are untouched, the login item was never written and no Trash
    // folder appeared, so no delete went through the Trash.
    EXPECT_EQ(readText(at(".config/tavrin-daridu/defaults.json")), R"({"shareShell": false})");
    EXPECT_TRUE(fs::exists(at(".config/tavrin-daridu/agent.lock")));
    EXPECT_TRUE(fs::exists(at(".local/share/tavrin-daridu/bridgeToken")));
    EXPECT_FALSE(fs::exists(at(".config/autostart/tavrin-daridu.desktop")));
    EXPECT_EQ(readText(at("mine.txt")), "mine");
    EXPECT_FALSE(fs::exists(trashDir()));
}

// Reading folders that contain private files, and changing their neighbours, must still work.
TEST_F(OwnFilesTest, WhatLiesBesideThemStaysThePersons) {
    // Reading a folder that holds them is fine; so is changing what lies beside them.
    EXPECT_GE(number(call("list", {{"path", DynamicValue("~/.config")}}), "count"), 3);
    EXPECT_EQ(number(call("grep", {{"pattern", "other"}, {"path", ".config/other"}}), "matches"),
              1);
    EXPECT_EQ(text(call("write", {{"path", DynamicValue("~/.config/other/app.conf")},
                                  {"content", DynamicValue("changed")}}),
                   "path"),
              at(".config/other/app.conf"));
    EXPECT_EQ(readText(at(".config/other/app.conf")), "changed");
    // Deleting a whole folder is allowed when no private path lies inside it.
    EXPECT_EQ(text(call("delete", {{"path", DynamicValue("~/.config/other")}}), "path"),
              at(".config/other"));
    // A name that merely begins like one of them is not one of them.
    EXPECT_EQ(text(call("write", {{"path", DynamicValue("~/.config/tavrin-daridu2")},
                                  {"content", DynamicValue("x")}}),
                   "path"),
              at(".config/tavrin-daridu2"));
}

}  // namespace
}  // namespace daridu::testing
