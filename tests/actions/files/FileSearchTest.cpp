/*
 * Tests the searching actions: grep over file contents, glob over names, and name search with or
 * without a file-name index. Grep runs once with ripgrep and once with the system grep. The bridge
 * runs each tool inside the searched folder with "." or "./name". One suite checks that the
 * bridge's answers equal what the same tool prints when run from home on the path as given.
 * Argument building and output splitting are checked on their own. Other tests cover the caps on
 * results, the folders left out, refusals outside home, and stopping a tool that blocks on a FIFO.
 */
#include <sys/stat.h>

#include <set>
#include <thread>

#include "actions/files/FileFixture.hpp"
#include "actions/files/FileSearch.hpp"
#include "platform/posix/ChildProcess.hpp"

namespace daridu::testing {
namespace {

// A multiset compares lines without depending on the order the tools print them in.
std::multiset<std::string> lineSet(const std::string& text) {
    const auto lines = outputLines(text);
    return {lines.begin(), lines.end()};
}

TEST(GrepArguments, FollowTheToolsOwnForms) {
    const std::string glob = "*.md";
    using V = std::vector<std::string>;
    // "--" always comes before the pattern, which is why "-p" is searched as text. Every form caps
    // matches at 100 per file.
    EXPECT_EQ(grepArguments(GrepTool::Ripgrep, "p", ".", 0, nullptr),
              (V{"-n", "--max-count", "100", "--", "p", "."}));
    EXPECT_EQ(grepArguments(GrepTool::Ripgrep, "p", "src", 2, &glob),
              (V{"-n", "--max-count", "100", "-C", "2", "--glob", "*.md", "--", "p", "src"}));
    // A context of -1 is left out, just like 0.
    EXPECT_EQ(grepArguments(GrepTool::Grep, "-p", ".", -1, &glob),
              (V{"-rn", "--max-count=100", "--include", "*.md", "--", "-p", "."}));
    EXPECT_EQ(grepArguments(GrepTool::Grep, "p", "x", 3, nullptr),
              (V{"-rn", "--max-count=100", "-C", "3", "--", "p", "x"}));
    // A path starting with "-" gets "./" put in front so find does not read it as an option. Depth
    // stops at 10, and paths inside node_modules or .git are excluded.
    EXPECT_EQ(globArguments("*.c", "-dir"),
              (V{"./-dir", "-name", "*.c", "-maxdepth", "10", "-not", "-path", "*/node_modules/*",
                 "-not", "-path", "*/.git/*"}));
    // Empty lines, including the last one after a trailing newline, are dropped.
    EXPECT_EQ(outputLines("a\n\nb\n\n"), (V{"a", "b"}));
}

// Every grep case runs once with ripgrep and once with the system grep.
class GrepTest : public FileActionTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        FileActionTest::SetUp();
        ToolTable tools = toolsWithoutIndex();
        // The ripgrep run fails when ripgrep is missing instead of quietly testing grep twice.
        // Clearing ripgrep makes the bridge use grep.
        if (GetParam())
            ASSERT_FALSE(tools.ripgrep.path.empty()) << "ripgrep is not installed";
        else
            tools.ripgrep = {};
        makeBridge(tools);
        writeText(at("src/a.txt"), "alpha\n-v flag\nbeta\n");
        writeText(at("src/b.md"), "alpha beta\n");
        writeText(at("ctx/c.txt"), "l1\nmatch\nl3\nl4\n");
    }
    ActionResult grep(DynamicMap params) const { return bridge_->grepFiles(ActionParams(params)); }
};

TEST_P(GrepTest, FindsLinesWithNumbers) {
    const auto r = grep({{"pattern", "alpha"}, {"path", "src"}});
    EXPECT_EQ(text(r, "pattern"), "alpha");
    EXPECT_EQ(number(r, "matches"), 2);
    // The pattern is in both src files. Each result line has the form path:line:text.
    EXPECT_EQ(lineSet(text(r, "results")),
              (std::multiset<std::string>{"src/a.txt:1:alpha", "src/b.md:1:alpha beta"}));

    const auto md = grep({{"pattern", "alpha"}, {"path", "src"}, {"glob", "*.md"}});
    EXPECT_EQ(text(md, "results"), "src/b.md:1:alpha beta");

    const auto everywhere = grep({{"pattern", "match"}});
    // With no path the search starts at ".", so the file carries the "./" prefix. Only ctx/c.txt
    // contains "match".
    EXPECT_EQ(text(everywhere, "results"), "./ctx/c.txt:2:match");

    const auto absolute = grep({{"pattern", "match"}, {"path", DynamicValue(at("ctx"))}});
    // An absolute path gives absolute file names.
    EXPECT_EQ(text(absolute, "results"), at("ctx/c.txt") + ":2:match");
}

TEST_P(GrepTest, ContextLinesCountAsResults) {
    const auto r = grep({{"pattern", "match"}, {"path", "ctx/c.txt"}, {"context", 1}});
    EXPECT_EQ(number(r, "matches"), 3);
    // Searching a single file gives lines without a file name. Context lines use "-" and the match
    // ":", and all three lines count toward "matches".
    EXPECT_EQ(text(r, "results"), "1-l1\n2:match\n3-l3");
    const auto capped =
        grep({{"pattern", "match"}, {"path", "ctx/c.txt"}, {"context", 1}, {"max_results", 2}});
    // max_results caps the printed lines, context lines included.
    EXPECT_EQ(text(capped, "results"), "1-l1\n2:match");
}

TEST_P(GrepTest, APatternStartingWithAHyphenIsText) {
    const auto r = grep({{"pattern", "-v"}, {"path", "src"}});
    EXPECT_EQ(text(r, "results"), "src/a.txt:2:-v flag");
}

TEST_P(GrepTest, EmptyResultsAndRefusals) {
    // Every case in this list, a zero or negative cap, a bad regex, a missing folder or no match,
    // answers with zero matches and empty results, not an error.
    for (const auto& params : {DynamicMap{{"pattern", "alpha"}, {"max_results", 0}},
                               DynamicMap{{"pattern", "alpha"}, {"max_results", -5}},
                               DynamicMap{{"pattern", "("}, {"path", "src"}},
                               DynamicMap{{"pattern", "alpha"}, {"path", "no/such/folder"}},
                               DynamicMap{{"pattern", "nothing-matches-this"}}}) {
        const auto r = grep(params);
        EXPECT_EQ(number(r, "matches"), 0);
        EXPECT_EQ(text(r, "results"), "");
    }
    EXPECT_EQ(error(grep({})), "pattern required");
    // /etc lies outside home, so it is refused before any tool runs.
    EXPECT_EQ(error(grep({{"pattern", "root"}, {"path", "/etc"}})), kAccessDenied);
}

INSTANTIATE_TEST_SUITE_P(BothTools, GrepTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ripgrep" : "grep"; });

// The tools run in the searched folder itself and are given "." (or "./name"); what the action
// answers is what they print when run from the home folder on the path as the request gave it.
class ToolsFromTheSearchedFolder : public GrepTest {
  protected:
    void SetUp() override {
        GrepTest::SetUp();
        writeText(at("proj/z.js"), "needle\n");
        writeText(at("proj/node_modules/lib/x.js"), "needle\n");
        writeText(at("proj/.git/y.js"), "needle\n");
        writeText(at("deep/node_modules/inner/w.js"), "needle\n");
        writeText(at("-dash/d.js"), "needle\n");
        fs::create_symlink(at("proj"), at("proj-link"));
    }

    // The tool's lines as it prints them run from the home folder on the path as given.
    std::vector<std::string> fromHome(const ToolCommand& tool, std::vector<std::string> args) {
        SpawnOptions options;
        options.path = tool.path;
        options.args = std::move(args);
        options.workingDirectory = home();
        auto run = runCaptured(options);
        return outputLines(run->out);
    }
};

TEST_P(ToolsFromTheSearchedFolder, PrintTheRequestsPathsAsTheToolWouldFromHome) {
    const ToolTable tools = toolsWithoutIndex();
    // The paths cover a trailing slash, a doubled slash, an absolute path, a single file, a
    // leading hyphen, node_modules named directly, and a link to a folder.
    const std::vector<std::string> paths = {".",
                                            "proj",
                                            "proj/",
                                            "proj//",
                                            at("proj"),
                                            "proj/z.js",
                                            "-dash",
                                            "deep/node_modules",
                                            "proj/node_modules",
                                            "proj-link",
                                            "deep/node_modules/inner/w.js"};
    for (const auto& path : paths) {
        for (const std::string pattern : {"*.js", "proj", "node_modules", "*", "w.js"}) {
            std::multiset<std::string> expected;
            // The expected lines come from find itself, given the same arguments the bridge
            // builds.
            for (auto& line : fromHome(tools.find, globArguments(pattern, path)))
                expected.insert(std::move(line));
            const auto r = bridge_->globFiles(
                {{"pattern", DynamicValue(pattern)}, {"path", DynamicValue(path)}});
            std::multiset<std::string> got;
            for (const auto& f : array(r, "files")) got.insert(*f.asString());
            EXPECT_EQ(got, expected) << "glob " << pattern << " in " << path;
        }
        const bool ripgrep = GetParam();
        const ToolCommand& tool = ripgrep ? tools.ripgrep : tools.grep;
        const auto kind = ripgrep ? GrepTool::Ripgrep : GrepTool::Grep;
        const std::string js = "*.js";
        for (const std::int64_t context : {0, 1})
            for (const std::string* glob : {static_cast<const std::string*>(nullptr), &js}) {
                std::multiset<std::string> expected;
                for (auto& line :
                     fromHome(tool, grepArguments(kind, "needle", path, context, glob)))
                    expected.insert(std::move(line));
                DynamicMap params{{"pattern", "needle"},
                                  {"path", DynamicValue(path)},
                                  {"context", context},
                                  {"max_results", 1000}};
                if (glob) params.set("glob", DynamicValue(*glob));
                const auto r = grep(params);
                EXPECT_EQ(lineSet(text(r, "results")), expected) << "grep in " << path;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(BothTools, ToolsFromTheSearchedFolder, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ripgrep" : "grep"; });

// A grep on a FIFO waits for a writer that never comes; when nobody waits for the answer any
// more, the tool is ended and the handler returns.
TEST_P(GrepTest, ARequestStopEndsAToolWaitingOnAFifo) {
    // Opening a FIFO that has no writer blocks the tool.
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    std::stop_source answered;
    ActionParams params{{"pattern", "x"}, {"path", "pipe"}};
    params.setStopToken(answered.get_token());
    // The thread plays the dispatcher that stops waiting after 100 ms. It is joined before any
    // check, so it never outlives the state it captures by reference.
    std::thread dispatcher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answered.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    const auto result = bridge_->grepFiles(params);
    dispatcher.join();
    // 20 s is a loose upper bound; without the stop the call would not return.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    EXPECT_EQ(number(result, "matches"), 0);
}

TEST_F(FileActionTest, AToolThatCannotStartGivesTheSystemsReason) {
    ToolTable tools = toolsWithoutIndex();
    tools.ripgrep = {};
    // The tools point at files that do not exist, so starting them fails with the system's ENOENT
    // text.
    tools.grep = {root_.path() + "/missing-grep", {}};
    tools.find = {root_.path() + "/missing-find", {}};
    makeBridge(tools);
    EXPECT_EQ(error(bridge_->grepFiles({{"pattern", "x"}})), "No such file or directory");
    EXPECT_EQ(error(bridge_->globFiles({{"pattern", "x"}})), "No such file or directory");
}

using GlobTest = FileActionTest;

TEST_F(GlobTest, KeepsTheFirstHundredPaths) {
    // 250 files make the cap of 100 bite. Every path starts with "./" because the default path is
    // ".".
    for (int i = 0; i < 250; ++i) writeText(at("logs/f" + std::to_string(i) + ".log"), "");
    const auto r = bridge_->globFiles({{"pattern", "*.log"}});
    EXPECT_EQ(text(r, "pattern"), "*.log");
    EXPECT_EQ(number(r, "count"), 100);
    const auto& files = array(r, "files");
    ASSERT_EQ(files.size(), 100u);
    for (const auto& f : files) EXPECT_TRUE(f.asString()->starts_with("./logs/f")) << *f.asString();
}

TEST_F(GlobTest, LeavesOutNodeModulesAndGitButNotTheFoldersThemselves) {
    writeText(at("proj/z.js"), "");
    writeText(at("proj/node_modules/lib/x.js"), "");
    writeText(at("proj/.git/hooks/y.js"), "");
    writeText(at("proj/node_modules.js"), "");
    const auto js = bridge_->globFiles({{"pattern", "*.js"}, {"path", "proj"}});
    const auto& files = array(js, "files");
    std::set<std::string> got;
    for (const auto& f : files) got.insert(*f.asString());
    EXPECT_EQ(got, (std::set<std::string>{"proj/z.js", "proj/node_modules.js"}));
    const auto folder = bridge_->globFiles({{"pattern", "node_modules"}, {"path", "proj"}});
    // The node_modules folder itself is listed: its own path has no slash after the name, so the
    // exclusion does not match it.
    EXPECT_EQ(array(folder, "files"), (DynamicArray{"proj/node_modules"}));
}

TEST_F(GlobTest, PathsStartingWithAHyphenAndDepth) {
    writeText(at("-dash/f.txt"), "");
    const auto dash = bridge_->globFiles({{"pattern", "f.txt"}, {"path", "-dash"}});
    EXPECT_EQ(array(dash, "files"), (DynamicArray{"./-dash/f.txt"}));

    // Below d, at10.txt is at depth 10 (nine folders and then the file) and at11.txt at depth 11,
    // past the maxdepth of 10.
    writeText(at("d/1/2/3/4/5/6/7/8/9/at10.txt"), "");
    writeText(at("d/1/2/3/4/5/6/7/8/9/10/at11.txt"), "");
    const auto deep = bridge_->globFiles({{"pattern", "at1*.txt"}, {"path", "d"}});
    EXPECT_EQ(array(deep, "files"), (DynamicArray{"d/1/2/3/4/5/6/7/8/9/at10.txt"}));

    // A missing folder gives zero files, not an error.
    const auto none = bridge_->globFiles({{"pattern", "*.txt"}, {"path", "no-such"}});
    EXPECT_EQ(number(none, "count"), 0);
    EXPECT_EQ(error(bridge_->globFiles({})), "pattern required");
}

using SearchTest = FileActionTest;

TEST_F(SearchTest, WalksTheHomeWhenThereIsNoIndex) {
    for (int i = 0; i < 25; ++i) writeText(at("docs/Report-" + std::to_string(i) + ".txt"), "abc");
    fs::create_directories(at("archive/old reports"));
    // The match ignores case. 25 matching files are capped at 20 results.
    const auto r = bridge_->searchFiles({{"query", "REPORT"}});
    EXPECT_EQ(text(r, "query"), "REPORT");
    EXPECT_EQ(number(r, "count"), 20);
    EXPECT_EQ(array(r, "results").size(), 20u);

    // A query may contain a space, and a folder's entry carries a size too.
    const auto folder = bridge_->searchFiles({{"query", "old rep"}, {"path", "~/archive"}});
    ASSERT_EQ(number(folder, "count"), 1);
    const auto& entry = *array(folder, "results").front().asMap();
    EXPECT_EQ(*entry.find("path")->asString(), at("archive/old reports"));
    EXPECT_EQ(*entry.find("name")->asString(), "old reports");
    EXPECT_EQ(*entry.find("type")->asString(), "directory");
    EXPECT_TRUE(entry.contains("size"));

    // "report-7." needs the hyphen right before the 7, so Report-17.txt does not match and only
    // Report-7.txt does.
    const auto file = bridge_->searchFiles({{"query", "report-7."}, {"path", "~/docs"}});
    ASSERT_EQ(number(file, "count"), 1);
    const auto& f = *array(file, "results").front().asMap();
    EXPECT_EQ(*f.find("type")->asString(), "file");
    EXPECT_EQ(f.find("size")->asInteger(), 3);

    EXPECT_EQ(error(bridge_->searchFiles({})), "query required");
    EXPECT_EQ(error(bridge_->searchFiles({{"query", "x"}, {"path", DynamicValue(outside())}})),
              kAccessDenied);
}

// A private index of the test's own folder, built without any special rights: the system's
// indexer when it is there, else plocate's builder from a list of the folder's paths.
std::optional<std::string> buildPrivateIndex(const std::string& root, const std::string& db) {
    // Returns nullopt on success, else the reason: the start error, or the builder's stderr when
    // no database file appeared.
    SpawnOptions build;
    if (fs::exists("/usr/sbin/updatedb.plocate")) {
        build.path = "/usr/sbin/updatedb.plocate";
        // Visibility checks are turned off and every prune list is empty, so nothing under root is
        // skipped.
        build.args = {"--database-root",      root, "--output",     db,
                      "--require-visibility", "no", "--prunepaths", "",
                      "--prunenames",         "",   "--prunefs",    ""};
    } else {
        // plocate-build reads a plain list of paths, with the root listed first.
        std::string list = root + "\n";
        for (const auto& e : fs::recursive_directory_iterator(root))
            list += e.path().string() + "\n";
        writeText(db + ".list", list);
        build.path = "/usr/sbin/plocate-build";
        build.args = {"--plaintext", "--require-visibility", "no", db + ".list", db};
    }
    auto run = runCaptured(build);
    if (!run) return run.error().description;
    if (!fs::exists(db)) return run->err;
    return std::nullopt;
}

TEST_F(SearchTest, UsesTheFileNameIndexWhenItHasADatabase) {
    ToolTable tools = linuxToolTable();
    // The test runs only when the index tool is plocate and one of the two builders exists.
    if (tools.fileIndex.path.empty() || !tools.fileIndex.path.ends_with("plocate") ||
        (!fs::exists("/usr/sbin/updatedb.plocate") && !fs::exists("/usr/sbin/plocate-build")))
        GTEST_SKIP() << "plocate is not installed (scripts/setup.sh installs it)";
    writeText(at("work/Needle.txt"), "n");
    writeText(at("work/a*needle.txt"), "n");
    writeText(at("elsewhere/needle-too.txt"), "n");
    writeText(outside() + "/needle-outside.txt", "n");
    const std::string db = root_.path() + "/index.db";
    const auto failed = buildPrivateIndex(root_.path(), db);
    ASSERT_FALSE(failed) << *failed;
    tools.fileIndexDatabase = db;
    makeBridge(tools);

    // The index covers the whole root, outside included, yet only the three under home are
    // counted.
    const auto all = bridge_->searchFiles({{"query", "needle"}});
    EXPECT_EQ(number(all, "count"), 3);  // the one outside home is not reported
    const auto work = bridge_->searchFiles({{"query", "NEEDLE"}, {"path", "~/work"}});
    std::set<std::string> paths;
    for (const auto& e : array(work, "results")) paths.insert(*e.asMap()->find("path")->asString());
    EXPECT_EQ(paths, (std::set<std::string>{at("work/Needle.txt"), at("work/a*needle.txt")}));
    // The "*" in "a*n" is matched as a literal character, so only a*needle.txt contains it.
    const auto star = bridge_->searchFiles({{"query", "a*n"}});  // wildcards match themselves
    EXPECT_EQ(number(star, "count"), 1);
}

}  // namespace
}  // namespace daridu::testing
