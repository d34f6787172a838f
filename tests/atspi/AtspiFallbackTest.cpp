// The dispatcher's Accessibility fallback on Linux, wired as the agent wires it: Mail and Notes
// have no script engine here, so their readings fail and are retried as a reading of the
// application named "Mail" or "Notes" on the accessibility bus (matched by its AT-SPI name).

#include "actions/ActionFamilies.hpp"
#include "atspi/AtspiFixture.hpp"
#include "base/Json.hpp"
#include "support/LogCapture.hpp"
#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

class AtspiFallback : public ManagerFixture {
  protected:
    static void SetUpTestSuite() { AtspiFixture::SetUpTestSuite(); }

    // The manager on the agent's own families, with no script engine and the real service.
    void startOnTheBus() {
        Platform p = platform();
        p.scriptEngine = std::make_shared<NoScriptEngine>();
        p.accessibility = AtspiFixture::accessibility();
        p.accessibleApplications = AtspiFixture::applications();
        BridgeManager::Options options;
        options.handlers = makeActionHandlers(p, timings, stopHandlers.get_token());
        options.platform = std::move(p);
        options.webSockets = network.factory();
        options.timings = timings;
        options.stopHandlers = stopHandlers;
        options.workers = workers;
        manager = std::make_unique<BridgeManager>(loop, std::move(options));
        for (Toggle toggle : kAllToggles) manager->setShare(toggle, true);
    }
};

TEST_F(AtspiFallback, AFailedMailReadingIsAReadingOfTheMailWindow) {
    DARIDU_REQUIRE_ATSPI();
    TestApplication mail("Mail", "controls", *AtspiFixture::applications());
    ASSERT_TRUE(mail.ready());
    startOnTheBus();
    LogCapture log;
    const auto result = request("mail.list");
    const std::string text = encodeJson(result).value_or("");
    ASSERT_TRUE(result.asMap()) << text;
    EXPECT_EQ(*result.asMap()->find("app"), DynamicValue("Mail")) << text;
    // Depth 5 reaches every control of the window.
    EXPECT_EQ(*result.asMap()->find("count"), DynamicValue(std::int64_t{8})) << text;
    EXPECT_NE(text.find(R"("title":"Send Message")"), std::string::npos) << text;
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line == "[Daridu] Primary failed, trying Accessibility fallback for list in Mail";
    EXPECT_TRUE(logged);
}

TEST_F(AtspiFallback, NoSuchApplicationIsNotRunning) {
    DARIDU_REQUIRE_ATSPI();
    startOnTheBus();
    EXPECT_EQ(request("notes.list"), errorResult("App not running: Notes"));
}

}  // namespace
}  // namespace daridu::test
