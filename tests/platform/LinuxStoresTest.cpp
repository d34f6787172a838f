/*
 * Checks the Linux stores against a temporary home folder: the defaults file, the credential file,
 * the autostart entry and the Secret Service store. Each is judged by what it leaves on disk, both
 * contents and permission bits, and by what a fresh instance reads back. readNow turns a store's
 * callback-style read into a blocking call through a future. realTool runs secret-tool through
 * /usr/bin/env so a test can add environment settings. The Secret Service cases skip themselves
 * when the tool or a private service is missing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include "base/Json.hpp"
#include "platform/linux/AutostartLoginItems.hpp"
#include "platform/linux/CredentialFile.hpp"
#include "platform/linux/DefaultsFile.hpp"
#include "platform/linux/LinuxPlatform.hpp"
#include "platform/linux/SecretServiceStore.hpp"
#include "platform/posix/ReadFile.hpp"
#include "support/LogCapture.hpp"
#include "support/TempDir.hpp"

namespace daridu::test {
namespace {

// Masks st_mode with 07777 so only the permission, setuid, setgid and sticky bits remain and the
// file-type bits drop out, so a private file compares as 0600. A failed stat is reported as a test
// failure, and the zeroed struct then yields 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Binary mode writes the bytes unchanged. No folders are created here, so the parent must already
// exist.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DefaultsFile, WritesOneFlatObjectAtomicallyInAPrivateFolder) {
    TempDir home;
    const std::string path = home / "config/tavrin-daridu/defaults.json";
    {
        // The store lives in its own scope, so every check below sees only what reached disk.
        DefaultsFile store(path);
        // A fresh path starts empty, so reading an absent key gives an empty value.
        EXPECT_FALSE(store.object("isPaired"));
        store.set("isPaired", true);
        store.set("serverUrl", "wss://example.test/bridge");
        store.set("userId", "u");
        // A key that is set and then removed leaves no trace: the expected map below holds only
        // two keys.
        store.remove("userId");
        store.synchronize();
    }
    // The store created both missing folder levels. The inner folder must be 0700 and the file
    // 0600.
    EXPECT_EQ(modeOf(home / "config/tavrin-daridu"), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    const auto parsed = parseJson(*readWholeFile(path));
    ASSERT_TRUE(parsed && parsed->isMap());
    EXPECT_EQ(*parsed->asMap(),
              (DynamicMap{{"isPaired", true}, {"serverUrl", "wss://example.test/bridge"}}));
    // No temporary files left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(home / "config/tavrin-daridu")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // A second instance on the same path reads the value back typed as a boolean, not as text.
    DefaultsFile reloaded(path);
    EXPECT_EQ(reloaded.object("isPaired"), DynamicValue(true));
}

TEST(DefaultsFile, ACorruptFileLoadsEmptyAndIsKeptBesideTheNewOne) {
    TempDir home;
    const std::string path = home / "defaults.json";
    // Three kinds of damage: JSON cut off mid-token, valid JSON whose top level is an array rather
    // than an object, and bytes that are not text. Each pass reuses the same path, so each run
    // overwrites the previous pass's good file with new damage.
    for (const char* bad : {"{\"isPaired\": tru", "[1,2,3]", "\xff\xfe garbage"}) {
        writeText(path, bad);
        LogCapture log;
        DefaultsFile store(path);
        EXPECT_FALSE(store.object("isPaired"));
        // Each corrupt load logs exactly one line, counted by a fresh capture on each pass.
        ASSERT_EQ(log.lines().size(), 1u) << bad;
        store.set("keepAwake", false);
        store.synchronize();
        // The damaged text is kept verbatim under the name keptCorruptCopy reports, while the main
        // path holds only the new key.
        ASSERT_FALSE(store.keptCorruptCopy().empty());
        EXPECT_EQ(readWholeFile(store.keptCorruptCopy()).value(), std::string(bad));
        EXPECT_EQ(parseJson(*readWholeFile(path)), DynamicValue(DynamicMap{{"keepAwake", false}}));
    }
    // Three bad files, three distinct kept copies, plus the good one.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 4);
}

TEST(CredentialFile, PrivateFileInPrivateFolder) {
    TempDir home;
    const std::string path = home / "data/tavrin-daridu/bridgeToken";
    CredentialFile file(path);
    // Before any write, read gives nothing at all rather than an empty string.
    EXPECT_FALSE(file.read());
    file.write("s3cret");
    EXPECT_EQ(file.read(), "s3cret");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(home / "data/tavrin-daridu"), 0700u);
    // After remove, read is empty again.
    file.remove();
    EXPECT_FALSE(file.read());
}

TEST(AutostartLoginItems, RegisterWritesADesktopEntryAndUnregisterRemovesIt) {
    TempDir home;
    // The executable path holds a space and double quotes, to exercise quoting in the Exec line.
    AutostartLoginItems items(home / "autostart/tavrin-daridu.desktop", "/opt/my \"agent\"/bin");
    EXPECT_EQ(items.status(), LoginItems::Status::NotRegistered);
    EXPECT_TRUE(items.registerApp());
    EXPECT_EQ(items.status(), LoginItems::Status::Enabled);
    const auto text = readWholeFile(home / "autostart/tavrin-daridu.desktop");
    // The whole Exec value must be in double quotes, with each inner quote escaped by a backslash:
    // /opt/my "agent"/bin becomes "/opt/my \"agent\"/bin".
    EXPECT_NE(text->find("Exec=\"/opt/my \\\"agent\\\"/bin\"\n"), std::string::npos);
    EXPECT_TRUE(items.unregisterApp());
    EXPECT_TRUE(items.unregisterApp());  // already gone is fine
    EXPECT_EQ(items.status(), LoginItems::Status::NotRegistered);
}

// What the store answers a read with, once it has.
std::optional<std::string> readNow(CredentialStore& store) {
    // The callback may run on another thread, and the promise carries its answer back. get blocks
    // until the value is set, so the promise the callback refers to outlives it.
    std::promise<std::optional<std::string>> answer;
    auto future = answer.get_future();
    store.read([&](std::optional<std::string> secret) { answer.set_value(secret); });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return future.get();
}

// The entries in environment become NAME=value arguments to env placed before the tool's path, so
// they apply to the tool alone. The path comes from linuxToolTable, and the tests treat an empty
// path as not installed.
SecretServiceStore::Options realTool(const std::string& fallbackFile,
                                     std::vector<std::string> environment = {}) {
    SecretServiceStore::Options options;
    options.tool = {"/usr/bin/env", std::move(environment)};
    options.tool.args.push_back(linuxToolTable().secretTool.path);
    options.fallbackFile = fallbackFile;
    return options;
}

// Runs against the Secret Service that scripts/with-keyring.sh starts on a private bus.
TEST(SecretServiceStore, StoresReadsAndDeletesTheCredential) {
    // Runs only when this variable is set, because the test needs a private Secret Service.
    if (!std::getenv("DARIDU_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "no private Secret Service (run through scripts/with-keyring.sh)";
    if (linuxToolTable().secretTool.path.empty()) GTEST_SKIP() << "secret-tool not installed";
    TempDir home;
    LogCapture log;
    SecretServiceStore store(realTool(home / "fallback/bridgeToken"));
    // Starts from no stored item. The read that follows waits on the store, so usingSecretService
    // then reflects a call that has actually been made.
    store.remove();
    readNow(store);  // after the removal
    // When the service does not answer, the store falls back and logs why, and the first log line
    // goes into the skip message.
    if (!store.usingSecretService())
        GTEST_SKIP() << "the Secret Service did not answer: " << log.lines().front();
    EXPECT_FALSE(readNow(store));
    // Two writes in a row, and the read must see the later one.
    store.write("token-1");
    store.write("token-2");
    EXPECT_EQ(readNow(store), "token-2");
    SecretServiceStore second(realTool(home / "fallback/bridgeToken"));  // a fresh reader
    EXPECT_EQ(readNow(second), "token-2");
    EXPECT_TRUE(store.usingSecretService());
    EXPECT_FALSE(std::filesystem::exists(home / "fallback/bridgeToken"));  // never on disk
    store.remove();
    readNow(store);
    EXPECT_FALSE(readNow(second));
    // A run in which the service answered logs nothing.
    EXPECT_TRUE(log.lines().empty());
}

// The bus address points at a socket path that does not exist, so secret-tool cannot connect and
// the store has to use its file.
TEST(SecretServiceStore, FallsBackToThePrivateFileWithoutASecretService) {
    if (linuxToolTable().secretTool.path.empty()) GTEST_SKIP() << "secret-tool not installed";
    TempDir home;
    const std::string file = home / "data/bridgeToken";
    LogCapture log;
    SecretServiceStore store(
        realTool(file, {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus")}));
    store.write("offline-token");
    EXPECT_EQ(readNow(store), "offline-token");
    EXPECT_FALSE(store.usingSecretService());
    // The fallback file holds the token as plain bytes, with mode 0600.
    EXPECT_EQ(readWholeFile(file).value(), "offline-token");
    EXPECT_EQ(modeOf(file), 0600u);
    // Exactly one log line, and it carries the tool's own reason.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("Could not connect"), std::string::npos) << log.lines()[0];
}

}  // namespace
}  // namespace daridu::test
