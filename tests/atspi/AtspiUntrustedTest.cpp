// An agent whose desktop gives no accessibility: the bus absent (the "AtspiUntrusted" suite,
// which its own test entry runs with a session bus address that leads nowhere) or toolkit
// accessibility switched off (under scripts/with-a11y.sh).

#include <unistd.h>

#include <cstdlib>

#include "atspi/AtspiFixture.hpp"
#include "platform/posix/ModuleLoader.hpp"

namespace daridu::test {
namespace {

const DynamicValue kNotGranted = errorResult("Accessibility permission not granted");

bool settingsPageInstalled() {
    return ::access("/usr/bin/gnome-control-center", X_OK) == 0 ||
           ::access("/usr/bin/systemsettings", X_OK) == 0;
}

// A fresh service (its own trust answer) over the agent's module.
struct Untrusted {
    std::shared_ptr<LazyAccessibility> accessibility =
        std::make_shared<LazyAccessibility>(moduleDirectory());
    std::shared_ptr<Workspace> applications = std::make_shared<AccessibleApplicationsWorkspace>(
        accessibility, std::make_shared<NoWorkspace>());
    AccessibilityBridge bridge{accessibility, applications};

    void expectEveryActionRefused() {
        EXPECT_FALSE(accessibility->isTrusted());
        EXPECT_EQ(bridge.readUI(ActionParams{{"app", "AxControls"}}), kNotGranted);
        EXPECT_EQ(bridge.readUI(ActionParams{}), kNotGranted);
        EXPECT_EQ(bridge.focusWindow(ActionParams{{"app", "AxControls"}}), kNotGranted);
        EXPECT_EQ(bridge.clickUI(ActionParams{{"app", "AxControls"}}), kNotGranted);
        EXPECT_EQ(bridge.setUIValue(ActionParams{{"app", "AxControls"}, {"value", "x"}}),
                  kNotGranted);
        // The window list opens the desktop's accessibility page where one is installed.
        const auto listed = bridge.listWindows(ActionParams{});
        if (settingsPageInstalled())
            EXPECT_EQ(listed, errorResult("Accessibility permission needed. The settings page has "
                                          "been opened for you. Toggle Tavrin Daridu on, then try "
                                          "again."));
        else
            EXPECT_EQ(listed, kNotGranted);
        EXPECT_TRUE(applications->runningApplications().empty());
    }
};

// (The module writes why to the log itself, through its own copy of the log line.)
TEST(AtspiUntrusted, WithoutABusEveryActionIsRefused) {
    if (!std::getenv("DARIDU_TEST_NO_BUS"))
        GTEST_SKIP() << "runs as its own test entry, with no session bus (atspi.untrusted)";
    Untrusted().expectEveryActionRefused();
}

// Switching toolkit accessibility off is the person's choice; the agent then refuses until it
// is on again, and never turns it on itself.
TEST(AtspiSwitchedOff, AccessibilitySwitchedOffIsNotTrusted) {
    if (!std::getenv("DARIDU_TEST_ATSPI"))
        GTEST_SKIP() << "no accessibility bus (run through scripts/with-a11y.sh)";
    const auto set = [](const char* value) {
        const std::string command =
            std::string(
                "gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                "--method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled "
                "'<") +
            value + ">' >/dev/null";
        return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(set("false"));
    Untrusted().expectEveryActionRefused();
    ASSERT_TRUE(set("true"));
    EXPECT_TRUE(Untrusted().accessibility->isTrusted());
}

}  // namespace
}  // namespace daridu::test
