#include <gtest/gtest.h>

#include "actions/ToolSpawn.hpp"

namespace daridu::test {
namespace {

TEST(ToolSpawn, TheToolsLeadingArgumentsComeFirst) {
    using Args = std::vector<std::string>;
    const ToolCommand tool{"/usr/bin/systemd-inhibit", {"--what=idle:sleep", "sleep"}};
    const auto alone = toolSpawnOptions(tool);
    EXPECT_EQ(alone.path, tool.path);
    EXPECT_EQ(alone.args, tool.args);
    const auto call = toolSpawnOptions(tool, {"infinity", "--", "-x"});
    EXPECT_EQ(call.args, (Args{"--what=idle:sleep", "sleep", "infinity", "--", "-x"}));
    // Everything else keeps the defaults of a spawn: nothing inherited but the environment.
    EXPECT_FALSE(call.workingDirectory);
    EXPECT_EQ(call.stdinMode, Stdio::Null);
    EXPECT_EQ(call.box, BoxKind::Best);
}

}  // namespace
}  // namespace daridu::test
