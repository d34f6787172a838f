#include <gtest/gtest.h>

#include <future>
#include <set>

#include "support/LogCapture.hpp"
#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

class Dispatch : public ManagerFixture {
  protected:
    // Every action answers with its own name, so a result shows which handler ran.
    void installEchoHandlers() {
        for (const auto& row : actionTable()) {
            const std::string action(row.action);
            handlers.add(row.id, [action](const ActionParams&) {
                return DynamicMap{{"ran", DynamicValue(action)}};
            });
        }
    }
    void setAllShares(bool on) {
        for (Toggle t : kAllToggles) manager->setShare(t, on);
    }
};

TEST_F(Dispatch, TheTableHas56DistinctActions) {
    std::set<std::string_view> names;
    for (const auto& row : actionTable()) names.insert(row.action);
    EXPECT_EQ(actionTable().size(), 56u);
    EXPECT_EQ(names.size(), 56u);
}

// Walks every row through the four corners of the gate matrix: the toggle is checked first,
// then Unrestricted Mode, and the handler runs only when both allow it.
TEST_F(Dispatch, GateMatrixOverEveryRow) {
    installEchoHandlers();
    start();
    for (const auto& row : actionTable()) {
        const DynamicValue ran = DynamicMap{{"ran", DynamicValue(row.action)}};
        const auto refusal = [&] { return errorResult(std::string(toggleRefusal(*row.toggle))); };
        const auto unrestricted = errorResult(std::string(row.unrestrictedMessage));
        for (const bool shares : {true, false}) {
            for (const bool unrestrictedOn : {true, false}) {
                setAllShares(shares);
                manager->setUnrestrictedMode(unrestrictedOn);
                DynamicValue expected = ran;
                if (row.toggle && !shares)
                    expected = refusal();
                else if (!row.unrestrictedMessage.empty() && !unrestrictedOn)
                    expected = unrestricted;
                EXPECT_EQ(request(row.action), expected)
                    << row.action << " shares=" << shares << " unrestricted=" << unrestrictedOn;
            }
        }
        // Only the row's own toggle matters.
        if (row.toggle) {
            setAllShares(false);
            manager->setShare(*row.toggle, true);
            manager->setUnrestrictedMode(true);
            EXPECT_EQ(request(row.action), ran) << row.action;
        }
    }
}

TEST_F(Dispatch, MessagesOfTheGatesAreTheSystemsOwn) {
    installEchoHandlers();
    start();
    setAllShares(true);
    EXPECT_EQ(request("files.write"),
              errorResult("File writing requires Unrestricted Mode. Ask the user to enable it in "
                          "Daridu settings."));
    EXPECT_EQ(request("shell.session_send"),
              errorResult("Shell sessions require Unrestricted Mode."));
    EXPECT_EQ(request("input.scroll"), errorResult("Scroll control requires Unrestricted Mode."));
    EXPECT_EQ(request("mail.send"), (DynamicMap{{"ran", "mail.send"}}));
    EXPECT_EQ(request("browser.switch_tab"), (DynamicMap{{"ran", "browser.switch_tab"}}));
    setAllShares(false);
    EXPECT_EQ(request("files.write"), errorResult("File access disabled"));
    EXPECT_EQ(request("shell.run"), errorResult("Shell access disabled"));
    EXPECT_EQ(request("calendar.create"), errorResult("Calendar sharing disabled"));
    EXPECT_EQ(request("system.screenshot"), (DynamicMap{{"ran", "system.screenshot"}}));
    manager->setUnrestrictedMode(true);
    EXPECT_EQ(request("input.key_type"), (DynamicMap{{"ran", "input.key_type"}}));
}

TEST_F(Dispatch, NearMissesAreUnknownActions) {
    installEchoHandlers();
    start();
    for (const char* action :
         {"Files.read", "files.read ", " files.read", "FILES.READ", "files", "files.read\n", ""})
        EXPECT_EQ(request(action), errorResult("Unknown action: " + std::string(action)));
}

TEST_F(Dispatch, RowsWithoutAnOperationAnswerNotAvailableYet) {
    start();
    EXPECT_EQ(request("calendar.list"), errorResult("Not available yet: calendar.list"));
}

struct FallbackCase {
    const char* action;
    DynamicValue primary;
    bool trusted;
    bool expectFallback;
    const char* logWordAndApp;
};

class AccessibilityFallback : public Dispatch,
                              public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(AccessibilityFallback, ReplacesFailedReadingsOnlyWhenTrusted) {
    const auto& c = GetParam();
    std::optional<DynamicMap> uiParams;
    std::mutex mutex;
    handlers.add(findAction(c.action)->id, [&](const ActionParams&) { return c.primary; });
    handlers.add(ActionId::AxReadUi, [&](const ActionParams& p) {
        std::lock_guard lock(mutex);
        uiParams = p.values();
        return DynamicMap{{"tree", "ui"}};
    });
    desktop.accessibility->trusted = c.trusted;
    start();
    LogCapture log;
    const auto result = request(c.action);
    const auto logged = log.lines();
    if (c.expectFallback) {
        EXPECT_EQ(result, (DynamicMap{{"tree", "ui"}}));
        const std::string app =
            std::string(c.logWordAndApp).substr(std::string(c.logWordAndApp).rfind(' ') + 1);
        std::lock_guard lock(mutex);
        EXPECT_EQ(uiParams, (DynamicMap{{"app", DynamicValue(app)}, {"depth", 5}}));
        EXPECT_EQ(logged, std::vector<std::string>{
                              "[Daridu] Primary failed, trying Accessibility fallback for " +
                              std::string(c.logWordAndApp)});
    } else {
        EXPECT_EQ(result, c.primary);
        EXPECT_TRUE(logged.empty());
    }
}

const DynamicValue kErrorMap = errorResult("Mail got an error");
const DynamicValue kErrorArray = DynamicArray{errorResult("Mail got an error")};
const DynamicValue kGoodList = DynamicArray{DynamicMap{{"subject", "hi"}}, errorResult("x")};

INSTANTIATE_TEST_SUITE_P(
    Dispatch, AccessibilityFallback,
    ::testing::Values(FallbackCase{"mail.list", kErrorArray, true, true, "list in Mail"},
                      FallbackCase{"mail.list", kErrorArray, false, false, ""},
                      FallbackCase{"mail.read", kErrorMap, true, true, "read in Mail"},
                      FallbackCase{"mail.accounts", kErrorArray, true, true, "accounts in Mail"},
                      FallbackCase{"mail.search", kErrorArray, true, true, "search in Mail"},
                      FallbackCase{"notes.list", kErrorArray, true, true, "list in Notes"},
                      FallbackCase{"browser.active_tab", kErrorMap, true, true,
                                   "active_tab in Safari"},
                      FallbackCase{"mail.list", kGoodList, true, false, ""},
                      FallbackCase{"mail.send", kErrorMap, true, false, ""},
                      FallbackCase{"mail.read", DynamicArray{}, true, false, ""}));

TEST_F(Dispatch, FallbackErrorsReplaceThePrimaryResultToo) {
    handlers.add(ActionId::MailRead, [](const ActionParams&) { return errorResult("primary"); });
    handlers.add(ActionId::AxReadUi, [](const ActionParams&) { return errorResult("no tree"); });
    desktop.accessibility->trusted = true;
    start();
    EXPECT_EQ(request("mail.read"), errorResult("no tree"));
}

// --- the race between handler and timer ---

class Race : public ManagerFixture {
  protected:
    void SetUp() override {
        timings.requestTimeout = Ms(500);
        handlers.add(ActionId::SystemInfo,
                     [this, gate = release.get_future().share()](const ActionParams&) {
                         gate.wait();
                         finished = true;
                         return DynamicMap{{"late", true}};
                     });
        handlers.add(ActionId::SystemLaunchApp, [](const ActionParams&) {
            return DynamicMap{{"status", "launched"}};
        });
        start().startPairing();
    }
    void TearDown() override {
        releaseHandler();
        manager.reset();  // waits for the handler, which uses this fixture's members
    }
    void releaseHandler() {
        std::call_once(released, [this] { release.set_value(); });
    }
    std::vector<DynamicMap> responses() { return sent("response"); }

    std::promise<void> release;
    std::once_flag released;
    std::atomic<bool> finished{false};
};

TEST_F(Race, ASlowHandlerLosesToTheTimerAndItsResultIsDropped) {
    manager->handleMessage(R"({"type":"request","id":"slow","action":"system.info"})");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 1; }));
    EXPECT_EQ(responses()[0], (DynamicMap{{"type", "response"},
                                          {"id", "slow"},
                                          {"data", errorResult(std::string(kTimeoutMessage))}}));
    releaseHandler();
    ASSERT_TRUE(runUntil([&] { return finished.load(); }));
    runFor(Ms(30));
    EXPECT_EQ(responses().size(), 1u);
}

TEST_F(Race, AFastHandlerCancelsTheTimer) {
    manager->handleMessage(R"({"type":"request","id":"fast","action":"system.launch_app"})");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 1; }));
    EXPECT_EQ(*responses()[0].find("data"), (DynamicMap{{"status", "launched"}}));
    runFor(Ms(700));  // well past the shortened limit
    EXPECT_EQ(responses().size(), 1u);
}

TEST_F(Race, ResponsesLeaveInTheOrderHandlingEnds) {
    manager->handleMessage(R"({"type":"request","id":"first","action":"system.info"})");
    manager->handleMessage(R"({"type":"request","id":"second","action":"system.launch_app"})");
    ASSERT_TRUE(runUntil([&] { return responses().size() == 1; }));
    EXPECT_EQ(*responses()[0].find("id"), DynamicValue("second"));
}

// --- activity indicator ---

TEST(DisplayText, CapitalisesEveryRunOfLetters) {
    const std::pair<const char*, const char*> cases[] = {
        {"files.read", "Files Read"},
        {"browser.active_tab", "Browser Active_Tab"},
        {"system.keep_awake", "System Keep_Awake"},
        {"shell.session_type_to", "Shell Session_Type_To"},
        {"MAIL.LIST", "Mail List"},
        {"x2y.a", "X2Y A"},
        {"", ""},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(BridgeManager::displayText(action), text);
}

class Activity : public ManagerFixture {
  protected:
    void SetUp() override {
        timings.activityReset = Ms(80);
        for (const char* action : {"files.read", "files.list"}) {
            futures.emplace(action, gates[action].get_future().share());
            handlers.add(findAction(action)->id, [gate = futures.at(action)](const ActionParams&) {
                gate.wait();
                return DynamicMap{};
            });
        }
        start().startPairing();
    }
    void TearDown() override {
        for (auto& [_, g] : gates) try {
                g.set_value();
            } catch (...) {
            }
        manager.reset();
    }
    void send(const char* id, const char* action) {
        manager->handleMessage(std::string(R"({"type":"request","id":")") + id + R"(","action":")" +
                               action + "\"}");
    }
    std::map<std::string, std::promise<void>> gates;
    std::map<std::string, std::shared_future<void>> futures;
};

TEST_F(Activity, ShowsTheActionUntilTheResetAfterTheEnd) {
    send("a", "files.read");
    EXPECT_TRUE(manager->isActive());
    EXPECT_EQ(manager->lastAction(), "Files Read");
    gates["files.read"].set_value();
    ASSERT_TRUE(runUntil([&] { return sent("response").size() == 1; }));
    EXPECT_TRUE(manager->isActive());
    ASSERT_TRUE(runUntil([&] { return !manager->isActive(); }));
    EXPECT_EQ(manager->lastAction(), "");
}

TEST_F(Activity, OverlappingRequestsGoIdleAfterTheFirstEndsReset) {
    send("a", "files.read");
    send("b", "files.list");
    EXPECT_EQ(manager->lastAction(), "Files List");
    gates["files.read"].set_value();  // A ends first; B still runs
    ASSERT_TRUE(runUntil([&] { return sent("response").size() == 1; }));
    ASSERT_TRUE(runUntil([&] { return !manager->isActive(); }));
    EXPECT_EQ(manager->lastAction(), "");
    EXPECT_EQ(sent("response").size(), 1u);  // B is still running, shown as idle
}

TEST_F(Activity, ANewStartCancelsThePendingReset) {
    send("a", "files.read");
    gates["files.read"].set_value();
    ASSERT_TRUE(runUntil([&] { return sent("response").size() == 1; }));
    send("b", "files.list");  // within the reset delay
    runFor(Ms(200));          // longer than the delay: the cancelled reset must not fire
    EXPECT_TRUE(manager->isActive());
    EXPECT_EQ(manager->lastAction(), "Files List");
    gates["files.list"].set_value();
    ASSERT_TRUE(runUntil([&] { return !manager->isActive(); }));
}

}  // namespace
}  // namespace daridu::test
