/*
 * Tests FileBridge::validatePath and expandTilde: a path is accepted only when, after tilde
 * expansion, normalisation and link resolution, it lies inside the home directory. The check
 * returns the resolved path even on refusal, and every refusal carries kAccessDenied. The fixture
 * adds links leaving and staying in home, a dangling link, a link loop and a sibling folder whose
 * name begins like home's. Further tests cover a tilde with a user name, a home reached through a
 * link, NUL bytes, an empty home and every file action's refusal. The last test builds the actions
 * from a simulated platform with its home and Trash replaced.
 */
#include <pwd.h>

#include "actions/ActionFamilies.hpp"
#include "actions/files/FileFixture.hpp"
#include "actions/files/PathRule.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu::testing {
namespace {

// Each test starts from the base fixture's home and outside folders plus these links, so every
// case below resolves against the same layout.
class PathRuleTest : public FileActionTest {
  protected:
    void SetUp() override {
        FileActionTest::SetUp();
        fs::create_directories(at("Documents"));
        // A sibling whose name starts with home's name, so an inside test that compared raw text
        // prefixes would wrongly accept it.
        fs::create_directories(root_.path() + "/home2");
        fs::create_symlink(outside(), at("out"));               // a folder link leaving home
        fs::create_symlink(at("Documents"), at("docs"));        // a folder link staying inside
        fs::create_symlink(outside() + "/secret", at("leak"));  // a file link leaving home
        // Two links pointing at each other, so resolving either one never ends.
        fs::create_symlink(at("loop-b"), at("loop-a"));         // a link loop
        fs::create_symlink(at("loop-a"), at("loop-b"));
    }
};

// For each path, the validity, the resolved path and the error are checked together.
TEST_F(PathRuleTest, ResolvesAndTestsAgainstTheHomeDirectory) {
    struct Case {
        std::string path;
        bool valid;
        std::string resolved;
    };
    // Home lies directly under this root, so "~/.." resolves to r itself and "../outside" resolves
    // to r + "/outside".
    const std::string r = root_.path();
    // Refused relative paths still come back normalised ("./a.txt" gives "a.txt"), an unknown
    // "~user" is returned as written, and the loop leaves resolved empty.
    const std::vector<Case> cases = {
        {"~", true, home()},
        {"~/", true, home()},
        {"~/Documents/a.txt", true, at("Documents/a.txt")},
        {"~/../outside/x", false, r + "/outside/x"},
        {home() + "//Documents/./a.txt", true, at("Documents/a.txt")},
        {home() + "/Documents/../new.txt", true, at("new.txt")},
        {home() + "/..", false, r},
        {"Documents/a.txt", false, "Documents/a.txt"},
        {"./a.txt", false, "a.txt"},
        {"", false, ""},
        {r + "/home2/x", false, r + "/home2/x"},  // a sibling sharing the home's name
        {home() + "2", false, r + "/home2"},
        {"~/out/x", false, r + "/outside/x"},  // a link out of home
        {"~/out/new/deeper.txt", false, r + "/outside/new/deeper.txt"},
        {"~/leak", false, r + "/outside/secret"},  // dangling link: resolved all the same
        {"~/docs/new.txt", true, at("Documents/new.txt")},
        {"~/docs/../out", false, r + "/outside"},  // ".." after a link goes from its target
        {"~nosuchuser-daridu/x", false, "~nosuchuser-daridu/x"},
        {"~/loop-a/x", false, ""},
    };
    for (const auto& c : cases) {
        const auto check = bridge_->validatePath(c.path);
        EXPECT_EQ(check.valid, c.valid) << c.path;
        EXPECT_EQ(check.resolved, c.resolved) << c.path;
        // A valid path must carry no error at all, and a refused one exactly kAccessDenied.
        if (c.valid)
            EXPECT_FALSE(check.error) << c.path;
        else
            EXPECT_EQ(check.error.value_or(""), kAccessDenied) << c.path;
    }
}

// expandTilde looks the user up with getpwnam, so "~root" becomes root's own home directory.
TEST_F(PathRuleTest, TildeWithAUserNameUsesThatUsersHome) {
    const passwd* root = ::getpwnam("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(expandTilde("~root/x", home()), std::string(root->pw_dir) + "/x");
    EXPECT_EQ(expandTilde("~root", home()), root->pw_dir);
    // Once expanded, root's home lies outside the test home, so the bridge refuses it.
    EXPECT_FALSE(bridge_->validatePath("~root/x").valid);
}

// The bridge is given its home as a link; because the home itself is resolved before comparing,
// "~/Documents" is accepted and reported under the real home.
TEST_F(PathRuleTest, HomeReachedThroughALinkStillHoldsItsFiles) {
    const std::string linked = root_.path() + "/linked-home";
    fs::create_symlink(home(), linked);
    FileBridge bridge(linked, toolsWithoutIndex(), nullptr);
    const auto check = bridge.validatePath("~/Documents");
    EXPECT_TRUE(check.valid);
    EXPECT_EQ(check.resolved, at("Documents"));
}

// The system reads a path only up to a NUL byte, so "~/..\0" would be checked as a name inside
// home but reach the folder above it. Such paths are refused, whatever follows the byte.
TEST_F(PathRuleTest, APathHoldingANulByteIsRefused) {
    using namespace std::string_literals;
    // The NUL sits at several places: after "..", before more text, after a normal name, and
    // alone.
    for (const std::string& path :
         {"~/..\0"s, "~/..\0/x"s, "~/Documents\0"s, home() + "/..\0a"s, "~/\0"s, "\0"s}) {
        const auto check = bridge_->validatePath(path);
        EXPECT_FALSE(check.valid) << path;
        EXPECT_EQ(check.error.value_or(""), kAccessDenied) << path;
    }
    // The same refusal also holds through a real action, not only through validatePath.
    EXPECT_EQ(error(bridge_->listFiles({{"path", DynamicValue("~/..\0"s)}})), kAccessDenied);
}

// With an empty home nothing counts as inside, not even "/" or the real home folder.
TEST_F(PathRuleTest, AnUnknownHomeRefusesEverything) {
    FileBridge bridge("", toolsWithoutIndex(), nullptr);
    EXPECT_FALSE(bridge.validatePath("/").valid);
    EXPECT_FALSE(bridge.validatePath(home()).valid);
}

// grep and glob read a relative path from home, so "../outside" and "out" (the link) both land
// outside and must be refused too.
TEST_F(PathRuleTest, EveryActionRefusesAPathOutsideHomeWithTheSameMessage) {
    writeText(outside() + "/secret", "s");
    const std::string out = outside() + "/secret";
    const std::vector<std::pair<std::string, ActionParams>> calls = {
        {"list", {{"path", DynamicValue(outside())}}},
        {"read", {{"path", DynamicValue(out)}}},
        {"info", {{"path", DynamicValue("~/leak")}}},
        {"write", {{"path", DynamicValue(out)}, {"content", DynamicValue("x")}}},
        {"move", {{"from", DynamicValue(out)}, {"to", DynamicValue("~/got")}}},
        {"delete", {{"path", DynamicValue(out)}}},
        {"edit",
         {{"path", DynamicValue(out)},
          {"old_string", DynamicValue("s")},
          {"new_string", DynamicValue("t")}}},
        {"search", {{"query", DynamicValue("secret")}, {"path", DynamicValue(outside())}}},
        {"grep", {{"pattern", DynamicValue("s")}, {"path", DynamicValue("/etc")}}},
        {"grep", {{"pattern", DynamicValue("s")}, {"path", DynamicValue("../outside")}}},
        {"glob", {{"pattern", DynamicValue("*")}, {"path", DynamicValue("out")}}},
    };
    ActionRegistry handlers;
    FileBridge::addActions(handlers, bridge_);
    for (const auto& [word, params] : calls) {
        const auto result = (*handlers.find(findAction("files." + word)->id))(params);
        EXPECT_EQ(error(result), kAccessDenied) << word;
    }
    // The secret is unchanged and "~/got" was never made, so neither move nor write touched
    // anything before refusing.
    EXPECT_EQ(readText(out), "s");
    EXPECT_FALSE(fs::exists(at("got")));
}

}  // namespace
}  // namespace daridu::testing

namespace daridu::testing {
namespace {

// Which rows the families fill is the registry's test (tests/actions/ActionFamiliesTest.cpp);
// this one shows that the file actions work on the platform's home and Trash.
TEST_F(FileActionTest, TheFamiliesWorkInThePlatformsHome) {
    // The simulated desktop supplies the platform; its home and Trash are overwritten so the
    // actions work in this test's folders.
    sim::SimDesktop desktop;
    Platform platform = desktop.platform(toolsWithoutIndex());
    platform.homeDirectory = home();
    platform.trash = trash_;
    const auto handlers = makeActionHandlers(platform, Timings{});
    writeText(at("Desktop/a.txt"), "a");
    // FilesList with no parameters finds exactly the one file written above, showing the handlers
    // use the overridden home.
    EXPECT_EQ(number((*handlers.find(ActionId::FilesList))({}), "count"), 1);
}

}  // namespace
}  // namespace daridu::testing
