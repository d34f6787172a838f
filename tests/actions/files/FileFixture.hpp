/*
 * Gives the file-action tests a fresh temporary root, with a home folder and an outside folder
 * side by side, and a FileBridge rooted at that home. The bridge shares a FreedesktopTrash kept in
 * the home's .local/share/Trash and uses the machine's tools with the file-name index cleared. The
 * static helpers pull typed values out of an ActionResult map. When a key is missing or has
 * another type, they give a fixed value: an empty map or array, "<absent>" or -1. A failed check
 * then shows up as a plain mismatch instead of a crash.
 */
#pragma once
// A temporary home directory with real files for the file-action tests, and a FileBridge on it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "actions/files/FileBridge.hpp"
#include "platform/linux/FreedesktopTrash.hpp"
#include "platform/linux/LinuxPlatform.hpp"

namespace daridu::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "daridu-files-XXXXXX").string();
        // mkdtemp fills in the X's in place. canonical then resolves any links in the temporary
        // folder's own path, so paths built by at() are already in resolved form. If mkdtemp
        // fails, path_ stays empty and SetUp stops the test.
        if (::mkdtemp(pattern.data())) path_ = fs::canonical(pattern).string();
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // Copying is deleted because two owners would both remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline void writeText(const std::string& path, std::string_view text) {
    // Parent folders are made first, so a test can write a nested path in one call. Binary mode
    // writes the bytes as given, NUL bytes included.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real tools of this machine, without the file-name index unless a test adds one.
inline ToolTable toolsWithoutIndex() {
    ToolTable tools = linuxToolTable();
    // With no index and no database, searchFiles has to walk the folders.
    tools.fileIndex = {};
    tools.fileIndexDatabase.clear();
    return tools;
}

// <root>/home is the home directory; <root>/outside and <root>/home2 lie beside it.
class FileActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The rest of the setup would make folders at "/home" if the temporary folder were
        // missing.
        ASSERT_FALSE(root_.path().empty());
        fs::create_directories(home());
        fs::create_directories(outside());
        trash_ = std::make_shared<FreedesktopTrash>(trashDir());
        makeBridge(toolsWithoutIndex());
    }

    void makeBridge(ToolTable tools) {
        // Replacing bridge_ lets a test swap tools. The trash_ object stays the same across
        // bridges.
        bridge_ = std::make_shared<FileBridge>(home(), std::move(tools), trash_);
    }

    std::string home() const { return root_.path() + "/home"; }
    std::string outside() const { return root_.path() + "/outside"; }
    std::string trashDir() const { return home() + "/.local/share/Trash"; }
    std::string at(std::string_view relative) const { return home() + "/" + std::string(relative); }

    // EXPECT_NE records the failure, and the static empty map keeps chained find() calls working
    // afterwards.
    static const DynamicMap& map(const ActionResult& result) {
        static const DynamicMap empty;
        const auto* m = result.asMap();
        EXPECT_NE(m, nullptr);
        return m ? *m : empty;
    }
    static std::string text(const ActionResult& result, std::string_view key) {
        const auto* v = map(result).find(key);
        // "<absent>" also covers a value that is there but is not a string.
        return v && v->asString() ? *v->asString() : std::string("<absent>");
    }
    static std::int64_t number(const ActionResult& result, std::string_view key) {
        const auto* v = map(result).find(key);
        return v ? v->asInteger().value_or(-1) : -1;
    }
    static const DynamicArray& array(const ActionResult& result, std::string_view key) {
        static const DynamicArray empty;
        const auto* v = map(result).find(key);
        EXPECT_TRUE(v && v->asArray()) << key;
        return v && v->asArray() ? *v->asArray() : empty;
    }
    static std::string error(const ActionResult& result) { return text(result, "error"); }

    // Members are destroyed in reverse order, so the bridge and trash go before root_ deletes the
    // folder under them.
    TempFolder root_;
    std::shared_ptr<FreedesktopTrash> trash_;
    std::shared_ptr<FileBridge> bridge_;
};

}  // namespace daridu::testing
