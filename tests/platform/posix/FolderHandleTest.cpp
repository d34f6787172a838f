// The helpers that work from folder handles: opening below a folder without links, moving,
// copying, removing and replacing items in the folder that was opened, and children that can read
// only what they search.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/AtomicFile.hpp"
#include "platform/posix/ChildProcess.hpp"
#include "platform/posix/MoveItem.hpp"
#include "platform/posix/OpenBeneath.hpp"
#include "platform/posix/ReadConfinement.hpp"
#include "platform/posix/ReadFile.hpp"
#include "support/TempDir.hpp"

namespace daridu {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders, then writes the bytes unchanged.
void writeText(const std::string& path, std::string_view text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    auto text = readWholeFile(path);
    // An unreadable file gives a marker text, so a failed comparison shows a readable value.
    return text ? *text : "<unreadable>";
}

// <root>/top is the folder opened; <root>/outside lies beside it.
class FolderHandleTest : public ::testing::Test {
  protected:
    // Builds top/dir/file.txt, an outside/secret.txt beside top, and three links in top: one to a
    // folder inside, one to the outside folder and one to a name that does not exist. The O_PATH
    // handle serves only as a base for the helpers and cannot be read through.
    void SetUp() override {
        writeText(top("dir/file.txt"), "inside");
        writeText(root_ / "outside/secret.txt", "outside");
        fs::create_symlink(top("dir"), top("link-in"));
        fs::create_symlink(root_ / "outside", top("link-out"));
        fs::create_symlink(top("missing"), top("dangling"));
        folder_ = UniqueFd(::open(top("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder_.valid());
    }

    // Joins a path under top; an empty relative gives top itself.
    std::string top(const std::string& relative) const { return root_ / ("top/" + relative); }

    test::TempDir root_;
    UniqueFd folder_;
};

TEST_F(FolderHandleTest, OpensBelowTheFolderWithoutAnyLink) {
    struct Case {
        std::string relative;
        int error;  // 0: opens
    };
    // Plain and redundant paths open. Any link, any .. component and any absolute path fail with
    // ELOOP, even when the target would stay inside. A missing name gives ENOENT, and a path that
    // runs through a file gives ENOTDIR.
    const std::vector<Case> cases = {
        {"", 0},
        {".", 0},
        {"dir", 0},
        {"dir/file.txt", 0},
        {"./dir//file.txt", 0},
        {"link-in", ELOOP},  // even a link that stays inside: it was not checked
        {"link-in/file.txt", ELOOP},
        {"link-out/secret.txt", ELOOP},
        {"dangling", ELOOP},
        {"dir/../dir/file.txt", ELOOP},  // no way up
        {"..", ELOOP},
        {root_ / "outside/secret.txt", ELOOP},  // nor from the root
        {"missing", ENOENT},
        {"dir/file.txt/below", ENOTDIR},
    };
    // The direct open and the step-by-step walk must give the same answer for every case.
    for (const auto& open : {openBeneath, openBeneathByWalk})
        for (const auto& c : cases) {
            auto opened = open(folder_.get(), c.relative, namingFlags(), 0);
            EXPECT_EQ(opened ? 0 : opened.error().code, c.error) << c.relative;
        }
    // O_RDONLY gives a handle that can be read, unlike the O_PATH folder handle.
    auto file = openBeneath(folder_.get(), "dir/file.txt", O_RDONLY);
    ASSERT_TRUE(file);
    EXPECT_EQ(readAll(file->get()).value(), "inside");
}

TEST_F(FolderHandleTest, ReplacesAFileInTheFolderOpenedAndNeverThroughALink) {
    // Every replacement below goes through this folder handle rather than through a path.
    auto dir = openBeneath(folder_.get(), "dir", namingFlags() | O_DIRECTORY);
    ASSERT_TRUE(dir);
    ASSERT_TRUE(replaceFileContents(dir->get(), "file.txt", "replaced"));
    EXPECT_EQ(readText(top("dir/file.txt")), "replaced");
    // A link at the name is replaced by the file, its target left alone.
    ASSERT_TRUE(replaceFileContents(folder_.get(), "link-out", "a file now"));
    EXPECT_EQ(readText(top("link-out")), "a file now");
    EXPECT_FALSE(fs::is_symlink(top("link-out")));
    EXPECT_EQ(readText(root_ / "outside/secret.txt"), "outside");
    // The folder moved away: the file still lands in it, under its new name.
    fs::rename(top("dir"), top("moved"));
    ASSERT_TRUE(replaceFileContents(dir->get(), "new.txt", "new"));
    EXPECT_EQ(readText(top("moved/new.txt")), "new");
    EXPECT_FALSE(fs::exists(top("dir")));
    // A failure leaves no temporary file.
    EXPECT_FALSE(replaceFileContents(dir->get(), "no/such/dir", "x"));
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(top("moved"))) ++names;
    // Only file.txt and new.txt remain after the failed replace.
    EXPECT_EQ(names, 2u);
}

TEST_F(FolderHandleTest, CopiesAndRemovesTreesWithoutFollowingLinks) {
    // The file and folder get modes other than the defaults, to check that copyItem keeps
    // permissions.
    writeText(top("tree/a/b.txt"), "b");
    ::chmod(top("tree/a/b.txt").c_str(), 0640);
    ::chmod(top("tree/a").c_str(), 0750);
    // A link inside the tree must be copied as a link, with its target text unchanged.
    fs::create_symlink(root_ / "outside", top("tree/out"));
    ASSERT_TRUE(copyItem(folder_.get(), "tree", folder_.get(), "copy"));
    EXPECT_EQ(readText(top("copy/a/b.txt")), "b");
    EXPECT_EQ(fs::status(top("copy/a/b.txt")).permissions(), fs::perms(0640));
    EXPECT_EQ(fs::status(top("copy/a")).permissions(), fs::perms(0750));
    ASSERT_TRUE(fs::is_symlink(top("copy/out")));
    EXPECT_EQ(fs::read_symlink(top("copy/out")), root_ / "outside");
    // Never over what is there.
    EXPECT_EQ(copyItem(folder_.get(), "tree", folder_.get(), "copy").error().code, EEXIST);

    // Removing the copy deletes its link but not the outside folder the link points to. Removing
    // link-out directly also leaves its target alone.
    ASSERT_TRUE(removeItem(folder_.get(), "copy"));
    EXPECT_FALSE(fs::exists(top("copy")));
    EXPECT_EQ(readText(root_ / "outside/secret.txt"), "outside");
    ASSERT_TRUE(removeItem(folder_.get(), "link-out"));
    EXPECT_EQ(readText(root_ / "outside/secret.txt"), "outside");
}

TEST_F(FolderHandleTest, MovesWithoutReplacingAlsoAcrossFileSystems) {
    writeText(top("a.txt"), "a");
    writeText(top("b.txt"), "b");
    // A move onto an existing name fails with EEXIST and leaves both files as they were.
    EXPECT_EQ(moveWithoutReplacing(folder_.get(), "a.txt", folder_.get(), "b.txt").error().code,
              EEXIST);
    EXPECT_EQ(readText(top("b.txt")), "b");
    ASSERT_TRUE(moveWithoutReplacing(folder_.get(), "a.txt", folder_.get(), "c.txt"));
    EXPECT_EQ(readText(top("c.txt")), "a");

    // /dev/shm is another file system where there is one.
    struct stat here {
    }, there{};
    // Equal st_dev values mean a single file system. The test also skips when /dev/shm is missing
    // or not writable.
    if (::stat("/dev/shm", &there) != 0 || ::stat(top("").c_str(), &here) != 0 ||
        here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's path.
    std::string pattern = "/dev/shm/daridu-move-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const UniqueFd other(::open(pattern.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    writeText(top("tree/x.txt"), "x");
    // The folder and its file must arrive on the other file system, and the source must be gone.
    const auto moved = moveWithoutReplacing(folder_.get(), "tree", other.get(), "tree");
    EXPECT_TRUE(moved) << moved.error().description;
    EXPECT_EQ(readText(pattern + "/tree/x.txt"), "x");
    EXPECT_FALSE(fs::exists(top("tree")));
    fs::remove_all(pattern);
}

TEST_F(FolderHandleTest, ChildrenReadOnlyBelowTheFolderTheySearch) {
    if (!readConfinementAvailable()) GTEST_SKIP() << "this kernel cannot confine a child's reads";
    // Runs cat with reads confined to the top folder. runWithReadsConfined takes the folder
    // handle, the programs allowed to run and a function that starts the child. A child that did
    // not start reads as a marker text.
    const auto cat = [&](const std::string& path) {
        std::optional<CapturedRun> run;
        const auto ran = runWithReadsConfined(folder_.get(), {"/bin/cat"}, [&] {
            SpawnOptions options;
            options.path = "/bin/cat";
            options.args = {path};
            auto result = runCaptured(options);
            if (result) run = std::move(*result);
        });
        EXPECT_TRUE(ran);
        return run ? run->out : std::string("<did not start>");
    };
    EXPECT_EQ(cat(top("dir/file.txt")), "inside");
    // link-in resolves inside top, so its file is readable.
    EXPECT_EQ(cat(top("link-in/file.txt")), "inside");
    // Reads that lead outside top give empty standard output.
    EXPECT_EQ(cat(top("link-out/secret.txt")), "");
    EXPECT_EQ(cat(root_ / "outside/secret.txt"), "");
    // The thread that started them is unconfined, and so is the rest of the process.
    EXPECT_EQ(readText(root_ / "outside/secret.txt"), "outside");
}

}  // namespace
}  // namespace daridu
