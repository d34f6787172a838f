#pragma once
// What the X11 backend's tests share: the display of the run, and running an X tool on it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/ChildProcess.hpp"
#include "x11/XServer.hpp"

namespace daridu::test {

// The display the tests run on; fails the test (never skips) without one, since the test
// script always starts it.
inline std::string requireDisplay() {
    const std::string display = sharedDisplay();
    EXPECT_FALSE(display.empty()) << "No $DISPLAY: run the X11 tests through scripts/with-xvfb.sh";
    return display;
}

// Runs `tool` (from /usr/bin) with `args` against `display`; true when it exits with 0.
inline bool runOnDisplay(const std::string& display, const std::string& tool,
                         std::vector<std::string> args) {
    SpawnOptions options;
    options.path = "/usr/bin/" + tool;
    options.args = std::move(args);
    options.setEnvironment = {"DISPLAY=" + display};
    CaptureOptions capture;
    capture.timeout = std::chrono::seconds(20);
    auto run = runCaptured(options, capture);
    EXPECT_TRUE(run.ok()) << tool;
    if (!run.ok()) return false;
    EXPECT_TRUE(run->status.exited && run->status.code == 0) << tool << ": " << run->err;
    return run->status.exited && run->status.code == 0;
}

}  // namespace daridu::test
