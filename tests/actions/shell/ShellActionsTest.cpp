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
