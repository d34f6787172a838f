#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "actions/ActionFamilies.hpp"
#include "platform/sim/SimDesktop.hpp"

namespace daridu::testing {
namespace {

TEST(ShellActions, AreRegisteredOnThePlatformsShellAndHome) {
    TempHome home;
    sim::SimDesktop desktop;
    auto platform = desktop.platform(ToolTable{{}, ToolCommand{"/bin/sh", {"-c"}}});
    platform.homeDirectory = home.path().string();
    auto handlers = makeActionHandlers(platform, shortTimings());
    for (const char* action : {"shell.run", "shell.session_start", "shell.session_send",
                               "shell.session_read", "shell.session_end", "shell.session_list"})
        EXPECT_TRUE(handlers.contains(std::string_view(action))) << action;
    const auto result = handlers.find(std::string_view("shell.run"))->second({{"command", "pwd"}});
    EXPECT_EQ(text(result, "stdout"), home.path().string() + "\n");
}

}  // namespace
}  // namespace daridu::testing
