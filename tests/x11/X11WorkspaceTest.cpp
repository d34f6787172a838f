#include "platform/linux/x11/X11Workspace.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/linux/LazyAppLauncher.hpp"
#include "platform/posix/ModuleLoader.hpp"
#include "support/TempDir.hpp"
#include "x11/RecordingWindow.hpp"
#include "x11/X11Fixture.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;
using x11::X11Workspace;
using x11::XcbConnection;

// Process ids no process here has: the windows only claim them.
constexpr std::int64_t kAlpha = 3'900'001;
constexpr std::int64_t kBeta = 3'900'002;
constexpr std::int64_t kHidden = 3'900'003;
constexpr std::int64_t kGamma = 3'900'004;
constexpr std::int64_t kDelta = 3'900'005;

template <class Check>
bool eventually(Check check) {
    for (int i = 0; i < 250; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return check();
}

// The running applications, activation and the active one, under the run's window manager.
TEST(X11WorkspaceTest, ListsProcessesWithManagedWindowsAndActivatesThem) {
    const std::string display = requireDisplay();
    ASSERT_FALSE(display.empty());
    // Desktop entries of the test's own, read by GIO on its first listing in this process.
    TempDir data;
    const auto apps = data.path() / "applications";
    std::filesystem::create_directories(apps);
    std::ofstream(apps / "daridugamma.desktop")
        << "[Desktop Entry]\nType=Application\nName=Gamma Studio\nExec=true\n";
    std::ofstream(apps / "delta-tool.desktop")
        << "[Desktop Entry]\nType=Application\nName=Delta Tool\nExec=true\n"
           "StartupWMClass=DariduDelta\n";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", data.path().c_str(), 1);

    RecordingWindow alpha(display, {.className = "DariduAlpha", .pid = kAlpha});
    RecordingWindow alphaSecond(display, {.className = "DariduAlpha", .pid = kAlpha});
    RecordingWindow beta(display, {.className = "DariduBeta", .x = 300, .pid = kBeta});
    RecordingWindow hidden(display,
                           {.className = "DariduHidden", .pid = kHidden, .skipTaskbar = true});
    RecordingWindow gamma(display,
                          {.instance = "daridugamma", .className = "Daridugamma", .pid = kGamma});
    RecordingWindow delta(display, {.className = "DariduDelta", .pid = kDelta});

    auto connection = XcbConnection::open(display);
    ASSERT_TRUE(connection.ok());
    // Names as the agent finds them: through the launcher's module.
    LazyAppLauncher launcher(moduleDirectory());
    X11Workspace workspace(*connection,
                           [&](const std::string& instance, const std::string& className) {
                               return launcher.applicationNameForWindowClass(instance, className);
                           });
    std::vector<RunningApplication> ours;
    ASSERT_TRUE(eventually([&] {
        ours.clear();
        for (auto& app : workspace.runningApplications())
            if (app.processId >= kAlpha && app.processId <= kDelta) ours.push_back(app);
        return ours.size() == 5;
    }));
    const std::vector<std::tuple<std::int64_t, std::string, bool>> expected = {
        {kAlpha, "DariduAlpha", true},
        {kBeta, "DariduBeta", true},
        {kHidden, "DariduHidden", false},
        {kGamma, "Gamma Studio", true},
        {kDelta, "Delta Tool", true}};
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(std::make_tuple(ours[i].processId, ours[i].name.value_or(""), ours[i].regular),
                  expected[i]);

    for (const std::int64_t pid : {kBeta, kAlpha, kDelta}) {
        SCOPED_TRACE(pid);
        workspace.activate(pid, Activation::IgnoringOtherApps);
        EXPECT_TRUE(eventually([&] { return workspace.isActive(pid); }));
        EXPECT_FALSE(workspace.isActive(pid == kAlpha ? kBeta : kAlpha));
    }
    EXPECT_FALSE(workspace.isActive(12345678));
    workspace.activate(12345678, Activation::Plain);  // nobody: nothing happens
}

}  // namespace
}  // namespace daridu::test
