// The backends loaded on first use: a module folder or file that is missing or that others
// could have written is never loaded, and the stores and the launcher then answer as
// unavailable, with one log line that says why.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "actions/personal/CalendarBridge.hpp"
#include "actions/personal/ContactsBridge.hpp"
#include "base/Log.hpp"
#include "platform/linux/LazyAppLauncher.hpp"
#include "platform/linux/LazyPersonalStores.hpp"
#include "platform/posix/ModuleLoader.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

namespace fs = std::filesystem;

// Collects the log lines written while it lives.
class LogCapture {
  public:
    LogCapture() {
        previous_ = setLogSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogCapture() { setLogSink(previous_); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    LogSink previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Copies a built module into `folder` (made with `folderMode`) with `fileMode`.
void placeModule(const fs::path& folder, const char* module, fs::perms folderMode,
                 fs::perms fileMode) {
    fs::create_directories(folder);
    fs::copy_file(fs::path(moduleDirectory()) / module, folder / module);
    fs::permissions(folder / module, fileMode);
    fs::permissions(folder, folderMode);
}

struct UnsafeCase {
    const char* name;
    // Sets up the module folder under `root` for `module`, and gives the folder to look in.
    std::function<std::string(const fs::path& root, const char* module)> prepare;
    const char* logged;  // part of the log line that says why
};

const fs::perms kPrivateFolder = fs::perms::owner_all;
const fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;

const std::vector<UnsafeCase>& unsafeCases() {
    static const std::vector<UnsafeCase> cases = {
        {"no folder", [](const fs::path& root, const char*) { return (root / "absent").string(); },
         "No such file"},
        {"relative folder", [](const fs::path&, const char*) { return std::string("lib"); },
         "no module folder"},
        {"no module",
         [](const fs::path& root, const char*) {
             fs::create_directories(root / "lib");
             return (root / "lib").string();
         },
         "No such file"},
        {"file others may write",
         [](const fs::path& root, const char* module) {
             placeModule(root / "lib", module, kPrivateFolder,
                         kPrivateFile | fs::perms::group_write);
             return (root / "lib").string();
         },
         "may be written by others (mode 0620)"},
        {"folder others may write",
         [](const fs::path& root, const char* module) {
             placeModule(root / "lib", module, fs::perms::all, kPrivateFile);
             return (root / "lib").string();
         },
         "may be written by others (mode 0777)"},
        {"symbolic link",
         [](const fs::path& root, const char* module) {
             fs::create_directories(root / "lib");
             fs::create_symlink(fs::path(moduleDirectory()) / module, root / "lib" / module);
             return (root / "lib").string();
         },
         "Too many levels of symbolic links"},
        {"not a library",
         [](const fs::path& root, const char* module) {
             fs::create_directories(root / "lib");
             std::ofstream(root / "lib" / module) << "not a shared object\n";
             return (root / "lib").string();
         },
         "could not be loaded"},
    };
    return cases;
}

bool loggedOnce(const std::vector<std::string>& lines, const std::string& start,
                const std::string& why) {
    return lines.size() == 1 && lines[0].starts_with(start) &&
           lines[0].find(why) != std::string::npos;
}

TEST(LazyBackends, UnsafeOrMissingGioModuleMakesLaunchingUnavailable) {
    for (const auto& test : unsafeCases()) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        LogCapture log;
        LazyAppLauncher launcher(test.prepare(dir.path(), "daridu-gio.so"));
        EXPECT_TRUE(launcher.isAvailable());  // nothing tried yet
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto launched = launcher.launchApplication("Anything");
            ASSERT_FALSE(launched.ok());
            EXPECT_EQ(launched.error().description,
                      "the agent's application launching module could not be loaded");
            auto opened = launcher.openUrl("https://example.org/", "");
            ASSERT_FALSE(opened.ok());
        }
        EXPECT_FALSE(launcher.isAvailable());
        // Tried once, logged once.
        const auto lines = log.lines();
        EXPECT_TRUE(loggedOnce(lines, "Application launching unavailable: ", test.logged))
            << (lines.empty() ? "no log line" : lines[0]);
    }
}

TEST(LazyBackends, UnsafeOrMissingEdsModuleAnswersAsUnavailableStores) {
    if (!fs::exists(fs::path(moduleDirectory()) / "daridu-eds.so"))
        GTEST_SKIP() << "built without Evolution Data Server";
    for (const auto& test : unsafeCases()) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        LogCapture log;
        auto module =
            std::make_shared<PersonalStoresModule>(test.prepare(dir.path(), "daridu-eds.so"));
        auto events = std::make_shared<LazyEventStore>(module);
        auto contacts = std::make_shared<LazyContactStore>(module);
        const auto access = events->requestEventAccess();
        ASSERT_FALSE(access.ok());
        EXPECT_NE(
            access.error().description.find("Evolution Data Server module could not be loaded"),
            std::string::npos);
        EXPECT_FALSE(events->isAvailable());
        EXPECT_FALSE(contacts->isAvailable());
        EXPECT_EQ(ContactsBridge(contacts).search({{"query", "Ada"}}),
                  errorResult("Contacts access denied"));
        EXPECT_EQ(CalendarBridge(events).createEvent({}), errorResult("Calendar access error"));
        const auto lines = log.lines();
        EXPECT_TRUE(loggedOnce(lines, "Calendars and contacts unavailable: ", test.logged))
            << (lines.empty() ? "no log line" : lines[0]);
    }
}

TEST(LazyBackends, ModuleOfAnotherUserIsNotLoaded) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    TempDir dir;
    placeModule(dir.path() / "lib", "daridu-gio.so", kPrivateFolder, kPrivateFile);
    ASSERT_EQ(::chown((dir.path() / "lib/daridu-gio.so").c_str(), 4242, 4242), 0);
    auto opened = openModule((dir.path() / "lib").string(), "daridu-gio.so");
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().description.find("belongs to another user (uid 4242)"),
              std::string::npos)
        << opened.error().description;
}

TEST(LazyBackends, ModuleNamesAreFileNamesInTheFolder) {
    TempDir dir;
    for (const char* name : {"", "../daridu-gio.so", "sub/daridu-gio.so"}) {
        auto opened = openModule(dir.path().string(), name);
        ASSERT_FALSE(opened.ok()) << name;
        EXPECT_EQ(opened.error().description, "not a module name: " + std::string(name));
    }
}

}  // namespace
}  // namespace daridu::test
