/*
 * Tests the read-only file actions (reading, listing and describing an item) against real files in
 * the fixture's home. A read without offset or limit returns every line numbered from 1, with a
 * tab after the number. With offset or limit it returns a window of lines along with the from and
 * to line numbers. The tests pin down the size cap on whole reads, the separate cap on a window,
 * and that an encoding check comes before the size check. Listing caps the number of entries, and
 * file info reports octal permissions and UTC times.
 */
#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "actions/files/FileFixture.hpp"
#include "platform/posix/UniqueFd.hpp"

namespace daridu::testing {
namespace {

using FileReadTest = FileActionTest;

TEST_F(FileReadTest, NumbersEveryLineOfAWholeRead) {
    struct Case {
        std::string content;
        std::int64_t totalLines;
        std::string numbered;
    };
    const std::vector<Case> cases = {
        {"a\nb\n", 3, "1\ta\n2\tb\n3\t"},
        {"", 1, "1\t"},
        {"one", 1, "1\tone"},
        {"x\r\ny", 2, "1\tx\r\n2\ty"},  // carriage returns stay
        {std::string("nul\0byte", 8), 1, std::string("1\tnul\0byte", 10)},
    };
    for (const auto& c : cases) {
        writeText(at("t.txt"), c.content);
        const auto r = bridge_->readFile({{"path", DynamicValue("~/t.txt")}});
        EXPECT_EQ(text(r, "path"), at("t.txt"));
        EXPECT_EQ(number(r, "size"), static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(number(r, "total_lines"), c.totalLines);
        EXPECT_EQ(text(r, "content"), c.numbered);
        EXPECT_FALSE(map(r).contains("from_line"));
        EXPECT_FALSE(map(r).contains("to_line"));
    }
}

TEST_F(FileReadTest, CutsWindowsByLines) {
    writeText(at("five.txt"), "l1\nl2\nl3\nl4\nl5");
    struct Case {
        DynamicValue offset, limit;
        std::int64_t from, to;
        std::string content;
    };
    const std::vector<Case> cases = {
        {10, nullptr, 6, 5, ""},
        {nullptr, 2, 1, 2, "1\tl1\n2\tl2"},
        {3, nullptr, 4, 5, "4\tl4\n5\tl5"},
        {1, 2, 2, 3, "2\tl2\n3\tl3"},
        {4, 100, 5, 5, "5\tl5"},
        {-3, 1, 1, 1, "1\tl1"},  // an offset below 0 counts as 0
        {0, std::int64_t{9'000'000'000'000'000'000}, 1, 5, "1\tl1\n2\tl2\n3\tl3\n4\tl4\n5\tl5"},
    };
    for (const auto& c : cases) {
        ActionParams params{{"path", DynamicValue(at("five.txt"))}};
        DynamicMap values = params.values();
        if (!c.offset.isNull()) values.set("offset", c.offset);
        if (!c.limit.isNull()) values.set("limit", c.limit);
        const auto r = bridge_->readFile(ActionParams(values));
        EXPECT_EQ(number(r, "total_lines"), 5);
        EXPECT_EQ(number(r, "from_line"), c.from);
        EXPECT_EQ(number(r, "to_line"), c.to);
        EXPECT_EQ(text(r, "content"), c.content);
    }
}

TEST_F(FileReadTest, RefusesAWholeReadAbove204800BytesButNotAWindow) {
    // 204800 bytes is the largest whole read allowed, and one more byte is refused.
    writeText(at("fits.txt"), std::string(204800, 'a'));
    writeText(at("big.txt"), std::string(204801, 'a'));
    EXPECT_EQ(number(bridge_->readFile({{"path", DynamicValue("~/fits.txt")}}), "size"), 204800);
    EXPECT_EQ(error(bridge_->readFile({{"path", DynamicValue("~/big.txt")}})),
              "File too large (204801 bytes). Use offset and limit to read a portion.");
    const auto window = bridge_->readFile({{"path", DynamicValue("~/big.txt")}, {"limit", 1}});
    EXPECT_EQ(number(window, "to_line"), 1);
    // The single 204801-byte line has no newline, so the window is the line plus the two-character
    // "1\t" prefix.
    EXPECT_EQ(text(window, "content").size(), 204801u + 2);
}

// A window is cut while the file streams past: a file of several gigabytes (sparse, so that the
// test costs no disk) answers from its first lines without being held in memory.
TEST_F(FileReadTest, ReadsWindowsOfAHugeFileWithoutHoldingIt) {
    // 3 << 30 is 3221225472 bytes. ftruncate leaves the space a hole, so almost nothing is written
    // to disk.
    constexpr off_t kHuge = off_t{3} << 30;
    const std::string path = at("huge.txt");
    writeText(path, "line1\nline2\n");
    {
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        ASSERT_EQ(::ftruncate(fd.get(), kHuge), 0);
        // A last line after the hole.
        ASSERT_EQ(::pwrite(fd.get(), "\nend", 4, kHuge - 4), 4);
    }
    const auto window = bridge_->readFile({{"path", DynamicValue(path)}, {"limit", 2}});
    EXPECT_EQ(number(window, "size"), kHuge);
    EXPECT_EQ(number(window, "total_lines"), 4);
    EXPECT_EQ(number(window, "from_line"), 1);
    EXPECT_EQ(number(window, "to_line"), 2);
    EXPECT_EQ(text(window, "content"), "1\tline1\n2\tline2");

    const auto last =
        bridge_->readFile({{"path", DynamicValue(path)}, {"offset", 3}, {"limit", 5}});
    EXPECT_EQ(text(last, "content"), "4\tend");
    EXPECT_EQ(error(bridge_->readFile({{"path", DynamicValue(path)}})),
              "File too large (" + std::to_string(kHuge) +
                  " bytes). Use offset and limit to read a portion.");
    // The line of three gigabytes of zero bytes is more than any answer holds.
    EXPECT_EQ(error(bridge_->readFile({{"path", DynamicValue(path)}, {"offset", 2}, {"limit", 1}})),
              "Window too large (more than 16777216 bytes). Use a smaller limit to read a "
              "portion.");
}

TEST_F(FileReadTest, ReportsTextThatIsNotUtf8BeforeItsSize) {
    const std::string notText = "ok\xff\xfe\xc3";
    writeText(at("bin.dat"), notText);
    // 300000 bytes is above the 204800 cap, yet the answer is the encoding error: the encoding is
    // judged before the size.
    writeText(at("bigbin.dat"), std::string(300000, '\x80'));
    writeText(at("surrogate.txt"), "\xed\xa0\x80");
    for (const char* name : {"~/bin.dat", "~/bigbin.dat", "~/surrogate.txt"})
        EXPECT_EQ(error(bridge_->readFile({{"path", DynamicValue(name)}})),
                  "File is not a text file or uses unsupported encoding")
            << name;
}

TEST_F(FileReadTest, ReportsMissingItemsAndPlatformFailures) {
    EXPECT_EQ(error(bridge_->readFile({})), "path required");
    // A path that is not a string counts as missing.
    EXPECT_EQ(error(bridge_->readFile({{"path", 5}})), "path required");
    EXPECT_EQ(error(bridge_->readFile({{"path", DynamicValue("~/nope.txt")}})),
              "File not found: ~/nope.txt");
    fs::create_directories(at("folder"));
    EXPECT_EQ(error(bridge_->readFile({{"path", DynamicValue("~/folder")}})), "Is a directory");
    EXPECT_EQ(error(bridge_->fileInfo({})), "path required");
    EXPECT_EQ(error(bridge_->fileInfo({{"path", DynamicValue("~/gone")}})),
              "File not found: ~/gone");
}

TEST_F(FileReadTest, ReadingANamedPipeDoesNotBlock) {
    // With no writer on the pipe, the read still returns. It answers with the one empty line
    // "1\t".
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    const auto r = bridge_->readFile({{"path", DynamicValue("~/pipe")}});
    EXPECT_EQ(text(r, "content"), "1\t");
}

TEST_F(FileReadTest, ListsAtMostFiftyEntriesWithHiddenOnes) {
    // 78 files, one hidden file and one subfolder make 80 entries, of which 50 are returned.
    for (int i = 0; i < 78; ++i) writeText(at("many/f" + std::to_string(i)), "x");
    writeText(at("many/.hidden"), "hidden");
    fs::create_directories(at("many/sub"));
    const auto r = bridge_->listFiles({{"path", DynamicValue("~/many")}});
    EXPECT_EQ(text(r, "path"), at("many"));
    EXPECT_EQ(number(r, "count"), 50);
    EXPECT_EQ(array(r, "items").size(), 50u);

    // All entries of a small folder, hidden ones included; "." and ".." never.
    writeText(at("few/.dot"), "abc");
    fs::create_directories(at("few/dir"));
    // dirlink is reported by its target as a directory. broken has no target, so it is reported as
    // a file with the link's own size.
    fs::create_symlink(at("few/dir"), at("few/dirlink"));
    fs::create_symlink(at("few/missing"), at("few/broken"));
    const auto few = bridge_->listFiles({{"path", DynamicValue(at("few"))}});
    std::map<std::string, DynamicMap> byName;
    for (const auto& item : array(few, "items"))
        byName[*item.asMap()->find("name")->asString()] = *item.asMap();
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(*byName[".dot"].find("type")->asString(), "file");
    EXPECT_EQ(byName[".dot"].find("size")->asInteger(), 3);
    EXPECT_EQ(*byName["dir"].find("type")->asString(), "directory");
    EXPECT_EQ(*byName["dirlink"].find("type")->asString(), "directory");
    EXPECT_EQ(*byName["broken"].find("type")->asString(), "file");
    // A link's own size: the length of its target text.
    EXPECT_EQ(byName["broken"].find("size")->asInteger(),
              static_cast<std::int64_t>(at("few/missing").size()));
    EXPECT_TRUE(byName["dir"].contains("modified"));
}

TEST_F(FileReadTest, ListsTheDesktopByDefaultAndRefusesWhatIsNotAFolder) {
    // With no path the Desktop is listed. Before it exists the answer uses the "~/Desktop" form in
    // its text.
    EXPECT_EQ(error(bridge_->listFiles({})), "Not a directory: ~/Desktop");
    writeText(at("Desktop/note.txt"), "n");
    const auto r = bridge_->listFiles({});
    EXPECT_EQ(text(r, "path"), at("Desktop"));
    EXPECT_EQ(number(r, "count"), 1);
    EXPECT_EQ(error(bridge_->listFiles({{"path", DynamicValue("~/Desktop/note.txt")}})),
              "Not a directory: ~/Desktop/note.txt");
}

TEST_F(FileReadTest, DescribesAnItem) {
    writeText(at("script.sh"), "#!/bin/sh\n");
    const std::regex isoUtc(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z)");
    struct Case {
        mode_t mode;
        std::string digits;
    };
    // Permissions are written in octal with no leading zero, and the set-user-ID bit shows as a
    // fourth digit, as in 4755.
    for (const Case& c : {Case{0644, "644"}, Case{0755, "755"}, Case{04755, "4755"}}) {
        ASSERT_EQ(::chmod(at("script.sh").c_str(), c.mode), 0);
        const auto r = bridge_->fileInfo({{"path", DynamicValue("~/script.sh")}});
        EXPECT_EQ(text(r, "path"), at("script.sh"));
        EXPECT_EQ(text(r, "type"), "file");
        EXPECT_EQ(number(r, "size"), 10);
        EXPECT_EQ(text(r, "permissions"), c.digits);
        EXPECT_TRUE(std::regex_match(text(r, "modified"), isoUtc)) << text(r, "modified");
        // "created" is optional, since not every file system gives a birth time. It is checked
        // only when present.
        if (map(r).contains("created")) EXPECT_TRUE(std::regex_match(text(r, "created"), isoUtc));
    }
    fs::create_symlink(home(), at("self"));
    // A link to a folder is described by its target.
    EXPECT_EQ(text(bridge_->fileInfo({{"path", DynamicValue("~/self")}}), "type"), "directory");
}

TEST_F(FileReadTest, DatesAreUtcWithoutFractions) {
    writeText(at("dated.txt"), "d");
    // The first timespec is the access time and the second the modification time. 1709647629 mod
    // 60 is 9, and the expected text keeps :09 even though .987654321 would round up, so fractions
    // are cut, not rounded.
    const timespec times[2] = {{1709647629, 123456789}, {1709647629, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, at("dated.txt").c_str(), times, 0), 0);
    EXPECT_EQ(text(bridge_->fileInfo({{"path", DynamicValue("~/dated.txt")}}), "modified"),
              "2024-03-05T14:07:09Z");
}

}  // namespace
}  // namespace daridu::testing
