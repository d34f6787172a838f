/*
 * Runs the system actions through the manager's dispatcher on the simulated desktop, with every
 * share toggle off and unrestricted mode off. Only clipboard writing is refused, with a message
 * telling the user where to enable it. Once unrestricted mode is switched on, the same write
 * reaches the script engine.
 */
#include <gtest/gtest.h>

#include "actions/ActionFamilies.hpp"
#include "support/ManagerFixture.hpp"

namespace daridu::test {
namespace {

// The system actions behind the dispatcher's gates, on the simulated desktop.
class SystemDispatch : public ManagerFixture {
  protected:
    // The handlers are built with the fixture's timings and stop token. Every toggle and
    // unrestricted mode are switched off after start, so each request below meets the gates with
    // all of them off.
    void SetUp() override {
        desktop.screen->showDesktop(320, 200);
        handlers = makeActionHandlers(platform(), timings, stopHandlers.get_token());
        start();
        for (Toggle t : kAllToggles) manager->setShare(t, false);
        manager->setUnrestrictedMode(false);
    }
};

TEST_F(SystemDispatch, OnlyClipboardWritingNeedsUnrestrictedMode) {
    EXPECT_TRUE(request("system.screenshot").asMap()->contains("base64"));
    EXPECT_TRUE(request("system.info").asMap()->contains("os_version"));
    EXPECT_EQ(request("system.launch_app", {{"app", "Notes"}}),
              (DynamicMap{{"status", "launched"}, {"app", "Notes"}}));
    desktop.scriptEngine->answer(AppleEventDescriptor::text("clip"));
    EXPECT_EQ(request("system.clipboard_read"), (DynamicMap{{"content", "clip"}}));
    EXPECT_EQ(request("system.clipboard_write", {{"text", "x"}}),
              errorResult("Clipboard writing requires Unrestricted Mode. Ask the user to enable "
                          "it in Daridu settings."));
    // The one recorded source is the read; the refused write never reached the engine.
    EXPECT_EQ(desktop.scriptEngine->sources().size(), 1u);  // the write never ran

    manager->setUnrestrictedMode(true);
    EXPECT_EQ(request("system.clipboard_write", {{"text", "x"}}),
              (DynamicMap{{"status", "written"}}));
    // With the mode on, the write runs and sends its escaped set-clipboard line as the newest
    // source.
    EXPECT_EQ(desktop.scriptEngine->sources().back(), "set the clipboard to \"x\"");
}

}  // namespace
}  // namespace daridu::test
