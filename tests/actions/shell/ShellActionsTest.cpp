#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "actions/ActionFamilies.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu::testing {
namespace {

// Which rows the families fill is the registry's test (tests/actions/ActionFamiliesTest.cpp);
// this one shows that commands run on the platform's shell in its home.
TEST(ShellActions, RunOnThePlatformsShellAndHome) {
    TempHome home;
    sim::SimDesktop desktop;
    auto platform = desktop.platform(ToolTable{{}, ToolCommand{"/bin/sh", {"-c"}}});
    platform.homeDirectory = home.path().string();
    auto handlers = makeActionHandlers(platform, shortTimings());
    const auto result = (*handlers.find(ActionId::ShellRun))({{"command", "pwd"}});
    EXPECT_EQ(text(result, "stdout"), home.path().string() + "\n");
}

TEST(ShellActions, DefaultTimingsAreTheDocumentedOnes) {
    const Timings t;
    EXPECT_EQ(t.shellRunTimeout, 15s);
    EXPECT_EQ(t.shellRunLongestTimeout, 24h);
    EXPECT_EQ(t.shellTerminateGrace, 1s);
    EXPECT_EQ(t.sessionStartWait, 1500ms);
    EXPECT_EQ(t.sessionSendSettle, 100ms);
    EXPECT_EQ(t.sessionSendWait, 3000ms);
    EXPECT_EQ(t.sessionReadWait, 1000ms);
    EXPECT_EQ(t.sessionInputTimeout, 10s);
}

}  // namespace
}  // namespace daridu::testing
