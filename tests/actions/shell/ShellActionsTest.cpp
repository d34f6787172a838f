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

}  // namespace
}  // namespace daridu::testing
