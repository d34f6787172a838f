/*
 * Tests the four changing actions of the file bridge (write, move, delete to the Trash, edit)
 * against real files in the fixture's temporary home. Each test calls one bridge method with a
 * parameter map and then checks the answer's keys and what is on disk. Refusals are checked both
 * for their error text and for having left the file system as it was. Two small helpers read
 * permission bits and sorted folder listings for those checks.
 */
#include <regex>

#include "actions/files/FileFixture.hpp"
#include "actions/files/FileText.hpp"

namespace daridu::testing {
namespace {

using FileChangeTest = FileActionTest;

// Masks with 07777 so the set-user-ID, set-group-ID and sticky bits are compared too, not only
// rwx. If stat fails, the zeroed struct makes the result 0.
mode_t permissions(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Only the direct entries' own names, hidden ones included, sorted so a whole listing can be
// compared with one vector; any stray temporary file would show up here.
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// The content is two bytes, so "size" must be 2: the size counts bytes, not characters. The "~/"
// in the request comes back as the absolute path under the fixture's home.
TEST_F(FileChangeTest, WritesWholeFilesCountingBytes) {
    const auto r = bridge_->writeFile({{"path", DynamicValue("~/e.txt")}, {"content", "\xc3\xa9"}});
    EXPECT_EQ(map(r).find("success")->asBool(), true);
    EXPECT_EQ(text(r, "path"), at("e.txt"));
    EXPECT_EQ(number(r, "size"), 2);
    EXPECT_EQ(readText(at("e.txt")), "\xc3\xa9");

    // Replacing keeps the old file's permission bits and leaves no temporary file.
    ASSERT_EQ(::chmod(at("e.txt").c_str(), 0640), 0);
    bridge_->writeFile({{"path", DynamicValue(at("e.txt"))}, {"content", "new"}});
    EXPECT_EQ(readText(at("e.txt")), "new");
    // 0640 is not what a new file gets under the usual umask, so it can only have come from the
    // replaced file.
    EXPECT_EQ(permissions(at("e.txt")), 0640u);
    // Only e.txt may be left, so the replacement must have removed or renamed whatever it wrote
    // first.
    EXPECT_EQ(names(home()), std::vector<std::string>{"e.txt"});
}

TEST_F(FileChangeTest, NewFilesGetTheUsualModeForNewFiles) {
    // With umask 022 a new file gets 0666 & ~022 = 0644. The old mask goes back at once so later
    // tests keep the process's own mask.
    const mode_t mask = ::umask(022);
    bridge_->writeFile({{"path", DynamicValue("~/fresh.txt")}, {"content", "x"}});
    ::umask(mask);
    EXPECT_EQ(permissions(at("fresh.txt")), 0644u);
}

TEST_F(FileChangeTest, WriteFailuresLeaveTheFileSystemAsItWas) {
    // A missing content and a missing path give the same message, so each required key is checked
    // on its own.
    EXPECT_EQ(error(bridge_->writeFile({{"path", DynamicValue("~/a")}})),
              "path and content required");
    EXPECT_EQ(error(bridge_->writeFile({{"content", "x"}})), "path and content required");
    EXPECT_EQ(error(bridge_->writeFile(
                  {{"path", DynamicValue("~/no/such/dir/f.txt")}, {"content", "x"}})),
              "No such file or directory");
    EXPECT_FALSE(fs::exists(at("no")));
    fs::create_directories(at("folder"));
    EXPECT_EQ(error(bridge_->writeFile({{"path", DynamicValue("~/folder")}, {"content", "x"}})),
              "Is a directory");
    // After the refused write onto a folder, "folder" is still the only entry: nothing was created
    // beside it.
    EXPECT_EQ(names(home()), std::vector<std::string>{"folder"});
    // ~/out is a link leading out of home, so a path through it is refused even though its text
    // starts with "~/".
    fs::create_symlink(outside(), at("out"));
    EXPECT_EQ(
        error(bridge_->writeFile({{"path", DynamicValue("~/out/new.txt")}, {"content", "x"}})),
        kAccessDenied);
    EXPECT_TRUE(fs::is_empty(outside()));
}

TEST_F(FileChangeTest, MovesWithoutEverReplacing) {
    writeText(at("a.txt"), "A");
    writeText(at("b.txt"), "B");
    fs::create_directories(at("sub"));

    const auto moved =
        bridge_->moveFile({{"from", DynamicValue("~/a.txt")}, {"to", DynamicValue("~/sub/c.txt")}});
    EXPECT_EQ(text(moved, "from"), at("a.txt"));
    EXPECT_EQ(text(moved, "to"), at("sub/c.txt"));
    EXPECT_EQ(readText(at("sub/c.txt")), "A");
    EXPECT_FALSE(fs::exists(at("a.txt")));

    EXPECT_EQ(error(bridge_->moveFile(
                  {{"from", DynamicValue("~/b.txt")}, {"to", DynamicValue("~/sub/c.txt")}})),
              "File exists");
    EXPECT_EQ(readText(at("b.txt")), "B");
    EXPECT_EQ(readText(at("sub/c.txt")), "A");

    EXPECT_EQ(error(bridge_->moveFile(
                  {{"from", DynamicValue("~/b.txt")}, {"to", DynamicValue(outside() + "/b.txt")}})),
              kAccessDenied);
    EXPECT_TRUE(fs::exists(at("b.txt")));
    EXPECT_TRUE(fs::is_empty(outside()));

    // The missing-source message repeats the path as the request gave it ("~/gone"), not the
    // expanded one.
    EXPECT_EQ(
        error(bridge_->moveFile({{"from", DynamicValue("~/gone")}, {"to", DynamicValue("~/x")}})),
        "Source not found: ~/gone");
    EXPECT_EQ(error(bridge_->moveFile({{"from", DynamicValue("~/b.txt")}})),
              "from and to required");
    EXPECT_EQ(error(bridge_->moveFile(
                  {{"from", DynamicValue("~/b.txt")}, {"to", DynamicValue("~/no/dir/b.txt")}})),
              "No such file or directory");
    EXPECT_TRUE(fs::exists(at("b.txt")));
}

TEST_F(FileChangeTest, DeletingMovesToTheTrashWithARestorableRecord) {
    writeText(at("my notes.txt"), "keep me");
    const auto r = bridge_->deleteFile({{"path", DynamicValue("~/my notes.txt")}});
    // The item keeps its own name, space included, under the Trash's files folder.
    const std::string trashed = trashDir() + "/files/my notes.txt";
    EXPECT_EQ(map(r).find("success")->asBool(), true);
    EXPECT_EQ(text(r, "path"), at("my notes.txt"));
    EXPECT_EQ(text(r, "trashedTo"), trashed);
    EXPECT_FALSE(fs::exists(at("my notes.txt")));
    EXPECT_EQ(readText(trashed), "keep me");
    // The record must match exactly: a header, a Path line and a DeletionDate of seconds with no
    // time zone. The home's characters that are special in a regex are escaped first (the
    // replacement "\$&" puts a backslash before each one), so the home is matched literally. The
    // space in the name is encoded as %20.
    const std::regex info(
        "\\[Trash Info\\]\nPath=" +
        std::regex_replace(home(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        "/my%20notes\\.txt\nDeletionDate=\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\n");
    const std::string record = readText(trashDir() + "/info/my notes.txt.trashinfo");
    EXPECT_TRUE(std::regex_match(record, info)) << record;

    // The same name again gets a name of its own; a folder goes whole.
    writeText(at("my notes.txt"), "second");
    // A name already in the Trash gets ".2" before its extension, and its info record takes that
    // same new name.
    EXPECT_EQ(text(bridge_->deleteFile({{"path", DynamicValue("~/my notes.txt")}}), "trashedTo"),
              trashDir() + "/files/my notes.2.txt");
    EXPECT_TRUE(fs::exists(trashDir() + "/info/my notes.2.txt.trashinfo"));
    writeText(at("project/src/main.c"), "int main;");
    // A folder goes into the Trash whole, with its subfolders, under its own name.
    EXPECT_EQ(text(bridge_->deleteFile({{"path", DynamicValue("~/project")}}), "trashedTo"),
              trashDir() + "/files/project");
    EXPECT_EQ(readText(trashDir() + "/files/project/src/main.c"), "int main;");
    EXPECT_FALSE(fs::exists(at("project")));
}

TEST_F(FileChangeTest, DeleteRefusalsTouchNothing) {
    // An empty parameter map is refused before anything is looked up.
    EXPECT_EQ(error(bridge_->deleteFile({})), "path required");
    EXPECT_EQ(error(bridge_->deleteFile({{"path", DynamicValue("~/gone")}})),
              "File not found: ~/gone");
    writeText(outside() + "/o.txt", "o");
    EXPECT_EQ(error(bridge_->deleteFile({{"path", DynamicValue(outside() + "/o.txt")}})),
              kAccessDenied);
    EXPECT_TRUE(fs::exists(outside() + "/o.txt"));
    // A refused delete does not even create the Trash folder.
    EXPECT_FALSE(fs::exists(trashDir()));
    // The home itself (and so the Trash inside it) cannot go into the Trash; the Trash is not
    // even made for it.
    writeText(at("kept.txt"), "k");
    // "~" is the home itself, which holds the Trash. The answer is the system's "Invalid argument"
    // text, and nothing in home is touched.
    EXPECT_EQ(error(bridge_->deleteFile({{"path", DynamicValue("~")}})), "Invalid argument");
    EXPECT_EQ(readText(at("kept.txt")), "k");
    EXPECT_FALSE(fs::exists(trashDir()));
}

TEST_F(FileChangeTest, TheTrashRefusesALinkPlantedInItsWay) {
    writeText(at("first.txt"), "1");
    ASSERT_EQ(text(bridge_->deleteFile({{"path", DynamicValue("~/first.txt")}}), "trashedTo"),
              trashDir() + "/files/first.txt");
    // Someone swaps the Trash's folder for a link to elsewhere.
    fs::rename(trashDir() + "/files", at("old-files"));
    fs::create_symlink(outside(), trashDir() + "/files");
    writeText(at("second.txt"), "2");
    EXPECT_EQ(error(bridge_->deleteFile({{"path", DynamicValue("~/second.txt")}})),
              "Too many levels of symbolic links");
    EXPECT_EQ(readText(at("second.txt")), "2");
    EXPECT_TRUE(fs::is_empty(outside()));
    EXPECT_FALSE(fs::exists(trashDir() + "/info/second.txt.trashinfo"));
}

TEST(FreedesktopTrashNames, NumbersBeforeTheExtensionAndEncodesPaths) {
    // The number goes before the last extension. A name without one gets the number appended, and
    // so does a name whose only dot is the leading one, as with ".profile".
    EXPECT_EQ(FreedesktopTrash::numberedName("notes.txt", 2), "notes.2.txt");
    EXPECT_EQ(FreedesktopTrash::numberedName("folder", 3), "folder.3");
    EXPECT_EQ(FreedesktopTrash::numberedName(".profile", 2), ".profile.2");
    // Slashes stay. The space becomes %20, the percent sign itself %25, and each byte outside
    // ASCII becomes %XX in upper-case hex.
    EXPECT_EQ(FreedesktopTrash::encodePath("/home/a b/%é.txt"), "/home/a%20b/%25%C3%A9.txt");
}

TEST_F(FileChangeTest, EditsFollowTheUniquenessRule) {
    struct Case {
        std::string before;
        std::string oldString, newString;
        bool replaceAll;
        std::string after;    // the file afterwards
        // Holding the outcome as a string lets an error text and a replacement count share one
        // column.
        std::string outcome;  // the error, or the number of replacements
    };
    const std::vector<Case> cases = {
        {"x = 1;\nx = 1;\n", "x = 1;", "y = 2;", false, "x = 1;\nx = 1;\n",
         std::string(kNotUnique)},
        {"x = 1;\nx = 1;\n", "x = 1;", "y = 2;", true, "y = 2;\ny = 2;\n", "2"},
        {"aaa", "aa", "b", false, "ba", "1"},  // an overlapping second match is not seen
        {"aaaa", "aa", "b", false, "aaaa", std::string(kNotUnique)},
        {"aaaa", "aa", "b", true, "bb", "2"},
        {"Hello", "hello", "x", false, "Hello", std::string(kNotFoundInFile)},
        {"Hello", "", "x", true, "Hello", std::string(kNotFoundInFile)},
        {"one two", "two", "", false, "one ", "1"},
    };
    for (const auto& c : cases) {
        // Each case rewrites the file first, so no case sees what the case before it left.
        writeText(at("code.txt"), c.before);
        const auto r = bridge_->editFile({{"path", DynamicValue("~/code.txt")},
                                          {"old_string", DynamicValue(c.oldString)},
                                          {"new_string", DynamicValue(c.newString)},
                                          {"replace_all", DynamicValue(c.replaceAll)}});
        const std::string outcome =
            map(r).contains("error") ? error(r) : std::to_string(number(r, "replacements"));
        EXPECT_EQ(outcome, c.outcome) << c.before << " / " << c.oldString;
        EXPECT_EQ(readText(at("code.txt")), c.after) << c.before << " / " << c.oldString;
    }
}

TEST_F(FileChangeTest, EditRefusals) {
    // Without new_string the request is refused with the message that names all three keys.
    EXPECT_EQ(error(bridge_->editFile({{"path", DynamicValue("~/a")}, {"old_string", "x"}})),
              "path, old_string, and new_string required");
    EXPECT_EQ(error(bridge_->editFile(
                  {{"path", DynamicValue("~/gone")}, {"old_string", "x"}, {"new_string", "y"}})),
              "File not found: ~/gone");
    writeText(at("bin.dat"), "x\xff");
    // The trailing 0xff byte makes the file invalid UTF-8. The answer is the system's text for an
    // invalid multibyte character, and the file stays unchanged.
    EXPECT_EQ(error(bridge_->editFile(
                  {{"path", DynamicValue("~/bin.dat")}, {"old_string", "x"}, {"new_string", "y"}})),
              "Invalid or incomplete multibyte or wide character");
    EXPECT_EQ(readText(at("bin.dat")), "x\xff");
    // replace_all given as another type counts as absent.
    writeText(at("twice.txt"), "zz");
    // "yes" is a string, not a bool, so replace_all counts as false. The two "z" matches then make
    // the edit non-unique.
    EXPECT_EQ(error(bridge_->editFile({{"path", DynamicValue("~/twice.txt")},
                                       {"old_string", "z"},
                                       {"new_string", "y"},
                                       {"replace_all", "yes"}})),
              kNotUnique);
}

}  // namespace
}  // namespace daridu::testing
