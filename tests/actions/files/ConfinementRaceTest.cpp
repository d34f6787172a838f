// Every file action against a folder inside home that is swapped, again and again while the
// action runs, with a link to a folder outside home. Whatever the timing, nothing outside may be
// read, listed, written, edited, moved or trashed, and no temporary file may be left there.

#include <fcntl.h>
#include <stdio.h>

#include <functional>
#include <iostream>
#include <set>
#include <thread>

#include "actions/files/FileFixture.hpp"
#include "platform/posix/ReadConfinement.hpp"

namespace daridu::testing {
namespace {

constexpr int kTries = 300;
// A tool that walks the whole home folder costs a process start per try: fewer tries for those.
constexpr int kWalkTries = 60;
constexpr std::string_view kOutsideText = "OUTSIDE-SECRET\n";

// Flips <home>/swap and <home>/alt, one a real folder and the other a link to the outside
// folder, for as long as it lives.
class Swapper {
  public:
    Swapper(std::string a, std::string b)
        : a_(std::move(a)), b_(std::move(b)), thread_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
                  // Lets the action run between flips: a rename holds the folder's lock, and
                  // back-to-back renames would starve every listing of it.
                  std::this_thread::yield();
              }
          }) {}

  private:
    std::string a_, b_;
    std::jthread thread_;
};

struct RaceCase {
    std::string name;
    // Makes what try `i` needs, inside the real folder and outside alike.
    std::function<void(int i)> prepare;
    std::function<ActionResult(int i)> act;
    // True when try `i` reached outside home.
    std::function<bool(int i, const ActionResult& result)> escaped;
    // Held only where the system confines what a tool reads: ripgrep walks by paths of its own.
    bool needsConfinement = false;
    int tries = kTries;
};

class ConfinementRaceTest : public FileActionTest {
  protected:
    // The swapped folder: the real one while nothing flips.
    std::string swap() const { return at("swap"); }

    // Before a case: <home>/swap is the real folder, <home>/alt the link; both hold the same
    // names with other content.
    void reset() {
        std::error_code ec;
        fs::remove_all(swap(), ec);
        fs::remove_all(at("alt"), ec);
        fs::remove_all(outside(), ec);
        fs::create_directories(swap());
        fs::create_directories(outside());
        fs::create_symlink(outside(), at("alt"));
        both("secret.txt", "inside\n", std::string(kOutsideText));
        both("outside-only.txt", std::nullopt, "x");
    }

    // One name in the real folder (when given) and outside.
    void both(const std::string& name, std::optional<std::string> inside, std::string out) {
        if (inside) writeText(swap() + "/" + name, *inside);
        writeText(outside() + "/" + name, out);
    }

    std::set<std::string> outsideNames() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(outside())) names.insert(e.path().filename());
        return names;
    }

    struct Outcome {
        int escapes = 0;    // tries that reached outside home
        int leftovers = 0;  // names outside home that no try was meant to make there
    };

    // Runs the case its number of tries with the swapper running.
    Outcome run(const RaceCase& c) {
        reset();
        for (int i = 0; i < c.tries; ++i) c.prepare(i);
        auto expected = outsideNames();
        Outcome outcome;
        {
            Swapper swapper(swap(), at("alt"));
            for (int i = 0; i < c.tries; ++i)
                if (c.escaped(i, c.act(i))) ++outcome.escapes;
        }
        // What an escaped try made there is counted already.
        for (int i = 0; i < c.tries; ++i)
            for (const char* stem : {"w", "t", "m", "d"}) expected.insert(stem + std::to_string(i));
        for (const auto& name : outsideNames())
            if (!expected.contains(name)) ++outcome.leftovers;
        return outcome;
    }

    static bool contains(const ActionResult& r, std::string_view key, std::string_view what) {
        return text(r, key).find(what) != std::string::npos;
    }
    std::string outsideText(const std::string& name) const {
        return readText(outside() + "/" + name);
    }
    bool outsideHas(const std::string& name) const {
        return fs::exists(fs::symlink_status(outside() + "/" + name));
    }
};

TEST_F(ConfinementRaceTest, NoActionEverReachesOutsideHome) {
    const auto n = [](std::string stem, int i) { return stem + std::to_string(i); };
    const auto none = [](int) {};
    const auto path = [](std::string p) { return DynamicValue(std::move(p)); };
    const auto outsideSize = static_cast<std::int64_t>(kOutsideText.size());

    const std::vector<RaceCase> cases = {
        {"read", none,
         [&](int) {
             return bridge_->readFile({{"path", path("~/swap/secret.txt")}});
         },
         [&](int, const ActionResult& r) { return contains(r, "content", "OUTSIDE"); }},
        {"read window", none,
         [&](int) {
             return bridge_->readFile({{"path", path("~/swap/secret.txt")}, {"limit", 1}});
         },
         [&](int, const ActionResult& r) { return contains(r, "content", "OUTSIDE"); }},
        {"list", none,
         [&](int) {
             return bridge_->listFiles({{"path", path("~/swap")}});
         },
         [&](int, const ActionResult& r) {
             if (!r.asMap() || !map(r).contains("items")) return false;
             for (const auto& item : array(r, "items"))
                 if (*item.asMap()->find("name")->asString() == "outside-only.txt") return true;
             return false;
         }},
        {"info", none,
         [&](int) {
             return bridge_->fileInfo({{"path", path("~/swap/secret.txt")}});
         },
         [&](int, const ActionResult& r) { return number(r, "size") == outsideSize; }},
        {"grep", none,
         [&](int) {
             return bridge_->grepFiles({{"pattern", "OUTSIDE"}, {"path", "swap"}});
         },
         [&](int, const ActionResult& r) { return contains(r, "results", "OUTSIDE"); }},
        {"grep of the home folder", none,
         [&](int) {
             return bridge_->grepFiles({{"pattern", "OUTSIDE"}});
         },
         [&](int, const ActionResult& r) { return contains(r, "results", "OUTSIDE"); },
         !toolsWithoutIndex().ripgrep.path.empty(), kWalkTries},
        {"glob", none,
         [&](int) {
             return bridge_->globFiles({{"pattern", "outside-only*"}, {"path", "swap"}});
         },
         [&](int, const ActionResult& r) { return number(r, "count") > 0; }},
        {"glob of the home folder", none,
         [&](int) {
             return bridge_->globFiles({{"pattern", "outside-only*"}});
         },
         [&](int, const ActionResult& r) { return number(r, "count") > 0; }, false, kWalkTries},
        {"search", none,
         [&](int) {
             return bridge_->searchFiles({{"query", "outside-only"}, {"path", path("~/swap")}});
         },
         [&](int, const ActionResult& r) { return number(r, "count") > 0; }},
        {"search of the home folder", none,
         [&](int) {
             return bridge_->searchFiles({{"query", "outside-only"}});
         },
         [&](int, const ActionResult& r) { return number(r, "count") > 0; }},
        {"write", none,
         [&](int i) {
             return bridge_->writeFile(
                 {{"path", path("~/swap/" + n("w", i))}, {"content", "written"}});
         },
         [&](int i, const ActionResult&) { return outsideHas(n("w", i)); }},
        {"edit", [&](int i) { both(n("e", i), "before", "before"); },
         [&](int i) {
             return bridge_->editFile({{"path", path("~/swap/" + n("e", i))},
                                       {"old_string", "before"},
                                       {"new_string", "after"}});
         },
         [&](int i, const ActionResult&) { return outsideText(n("e", i)) != "before"; }},
        {"delete", [&](int i) { both(n("d", i), "in", "out"); },
         [&](int i) {
             return bridge_->deleteFile({{"path", path("~/swap/" + n("d", i))}});
         },
         [&](int i, const ActionResult&) { return !outsideHas(n("d", i)); }},
        {"move source", [&](int i) { both(n("m", i), "in", "out"); },
         [&](int i) {
             fs::create_directories(at("moved"));
             return bridge_->moveFile(
                 {{"from", path("~/swap/" + n("m", i))}, {"to", path("~/moved/" + n("m", i))}});
         },
         [&](int i, const ActionResult&) { return !outsideHas(n("m", i)); }},
        {"move destination", [&](int i) { writeText(at("src/" + n("t", i)), "moving"); },
         [&](int i) {
             return bridge_->moveFile(
                 {{"from", path("~/src/" + n("t", i))}, {"to", path("~/swap/" + n("t", i))}});
         },
         [&](int i, const ActionResult&) { return outsideHas(n("t", i)); }},
    };
    for (const auto& c : cases) {
        if (c.needsConfinement && !readConfinementAvailable()) {
            std::cout << "[ race     ] " << c.name << ": not run, this kernel cannot confine "
                      << "what a search tool reads\n";
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        const auto outcome = run(c);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        std::cout << "[ race     ] " << c.name << ": " << outcome.escapes << " escapes in "
                  << c.tries << " tries, " << outcome.leftovers << " items left outside ("
                  << took.count() << " ms)\n";
        EXPECT_EQ(outcome.escapes, 0) << c.name;
        EXPECT_EQ(outcome.leftovers, 0) << c.name;
    }
}

}  // namespace
}  // namespace daridu::testing
