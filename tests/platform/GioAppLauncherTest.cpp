#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "actions/automation/SystemFixture.hpp"
#include "platform/linux/LazyAppLauncher.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "platform/posix/ModuleLoader.hpp"
#include "support/TempDir.hpp"

// GIO reads the XDG data folders once per process, so the launches run in a child process of
// this test program whose environment points them at fake desktop entries.

namespace daridu::test {
namespace {

constexpr const char* kChildFolder = "DARIDU_GIO_TEST_FOLDER";

void writeEntry(const std::filesystem::path& file, const std::string& name,
                const std::string& exec) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                        << "\n";
}

// Children of this process that ended and were never reaped.
int zombieChildren() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        std::istringstream(line.substr(close + 1)) >> state >> parent;
        if (state == 'Z' && parent == ::getpid()) ++count;
    }
    return count;
}

bool appears(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(GioAppLauncher, LaunchesDesktopEntriesByName) {
    TempDir dir;
    writeEntry(dir.path() / "home/applications/daridu-probe.desktop", "Daridu Probe",
               "/usr/bin/touch " + (dir / "probe-launched"));
    writeEntry(dir.path() / "system/applications/org.example.Other.desktop", "Other Tool",
               "/usr/bin/touch " + (dir / "other-launched"));
    writeEntry(dir.path() / "system/applications/url-probe.desktop", "Url Probe",
               "/usr/bin/touch " + (dir / "opened-%u"));
    // Its program does not exist: GIO does not count it as installed.
    writeEntry(dir.path() / "system/applications/broken.desktop", "Broken Tool",
               "/nonexistent/broken-tool");
    SpawnOptions child;
    child.path = "/proc/self/exe";
    child.args = {"--gtest_filter=GioAppLauncherChild.*"};
    child.setEnvironment = {"XDG_DATA_HOME=" + (dir / "home"), "XDG_DATA_DIRS=" + (dir / "system"),
                            "XDG_CONFIG_HOME=" + (dir / "config"),
                            std::string(kChildFolder) + "=" + dir.path().string(),
                            // GLib is not built with ThreadSanitizer: its own threads would read
                            // as races in a sanitized run of this child.
                            "TSAN_OPTIONS=report_bugs=0"};
    auto run = runCaptured(child, {.timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(run) << run.error().description;
    const CapturedRun& done = *run;
    EXPECT_TRUE(done.status.exited && done.status.code == 0) << done.out << done.err;
    EXPECT_NE(done.out.find("[  PASSED  ] 1 test"), std::string::npos) << done.out;
}

// Runs only inside the child started above.
TEST(GioAppLauncherChild, InFakeXdgFolders) {
    const char* folder = std::getenv(kChildFolder);
    if (!folder) GTEST_SKIP() << "runs as a child of GioAppLauncher.LaunchesDesktopEntriesByName";
    const std::string dir = folder;
    // As in the agent, orphans come back to this process: what GIO starts must still be reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The agent's own launcher, which loads the GIO module on the first request.
    LazyAppLauncher launcher(moduleDirectory());

    // Entry names without letter case, and desktop-file ids.
    auto status = launcher.launchApplication("daridu PROBE");
    ASSERT_TRUE(status.ok()) << status.error().description;
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(appears(dir + "/probe-launched"));
    status = launcher.launchApplication("org.example.other");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(appears(dir + "/other-launched"));

    for (const std::string& name :
         std::vector<std::string>{"No Such App", "", std::string("Daridu\0Probe", 12), "Daridu",
                                  "\xff\xfe", "Broken Tool"}) {
        status = launcher.launchApplication(name);
        ASSERT_TRUE(status.ok());
        EXPECT_EQ(*status, 1) << name;
    }

    // URLs: with a named application, or with the default handler of their scheme.
    status = launcher.openUrl("daridu-test:page", "url probe");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(appears(dir + "/opened-daridu-test:page"));
    status = launcher.openUrl("daridu-test:page", "No Such Browser");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, 1);
    status = launcher.openUrl("daridu-unhandled:page", "");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(*status, 1);

    // The system action on this launcher.
    sim::SimDesktop desktop;
    Platform platform = desktop.platform();
    platform.appLauncher = std::make_shared<LazyAppLauncher>(moduleDirectory());
    SystemBridge system(platform, std::make_shared<ScriptRunner>(desktop.scriptEngine, Timings{}));
    EXPECT_EQ(system.launchApp({{"app", "Nowhere App"}}),
              errorResult("Could not find app: Nowhere App"));
    EXPECT_EQ(system.launchApp({{"app", "Daridu Probe"}}),
              (DynamicMap{{"status", "launched"}, {"app", "Daridu Probe"}}));
    EXPECT_EQ(system.launchApp({{"app", "broken tool"}}),
              errorResult("Could not find app: broken tool"));

    // Every launched program has ended (each only touches a file) and none is left a zombie.
    int zombies = zombieChildren();
    for (int i = 0; i < 400 && zombies > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        zombies = zombieChildren();
    }
    EXPECT_EQ(zombies, 0);
}

}  // namespace
}  // namespace daridu::test
