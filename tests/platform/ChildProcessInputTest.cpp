// Standard input for a captured run: written while the outputs are drained, then closed.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/posix/ChildProcess.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

CapturedRun runWithInput(std::vector<std::string> command, std::string input) {
    SpawnOptions options;
    options.path = command.front();
    options.args.assign(command.begin() + 1, command.end());
    CaptureOptions capture;
    capture.timeout = 60s;
    capture.input = std::move(input);
    auto ran = runCaptured(options, capture);
    if (!ran) {
        ADD_FAILURE() << ran.error().description;
        return {};
    }
    return std::move(*ran);
}

TEST(ChildProcessInput, ALargeInputAndALargeOutputPassWithoutDeadlock) {
    // Far more than a pipe holds, in and out at once.
    std::string input;
    for (int i = 0; input.size() < 4 * 1024 * 1024; ++i) input += std::to_string(i) + "\n";
    const auto run = runWithInput({"/bin/cat"}, input);
    EXPECT_TRUE(run.status.exited);
    EXPECT_EQ(run.status.code, 0);
    EXPECT_EQ(run.out, input);
    EXPECT_FALSE(run.timedOut);
}

TEST(ChildProcessInput, TheChildSeesTheEndOfItsInput) {
    EXPECT_EQ(runWithInput({"/usr/bin/wc", "-c"}, "").out, "0\n");
    EXPECT_EQ(runWithInput({"/usr/bin/wc", "-c"}, "four").out, "4\n");
}

TEST(ChildProcessInput, AChildThatNeverReadsEndsTheWritingNotTheCaller) {
    // No SIGPIPE for the caller, whatever it does with the signal: this test process keeps
    // the default, which would end it.
    const auto run = runWithInput({"/bin/sh", "-c", "exec 0<&-; echo closed"},
                                  std::string(8 * 1024 * 1024, 'x'));
    EXPECT_EQ(run.out, "closed\n");
    EXPECT_EQ(run.status.code, 0);
}

}  // namespace
}  // namespace daridu::test
