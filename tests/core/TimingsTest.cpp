#include <gtest/gtest.h>

#include "core/Timings.hpp"

namespace daridu::test {
namespace {

using namespace std::chrono_literals;

// Every fixed duration of the agent, as documented; the tests run on shortened copies.
TEST(Timings, DefaultsAreTheDocumentedDurations) {
    const Timings t;
    EXPECT_EQ(t.requestTimeout, 30s);
    EXPECT_EQ(t.pingInterval, 15s);
    EXPECT_EQ(t.reconnectDelay, 2s);
    EXPECT_EQ(t.activityReset, 2s);
    EXPECT_EQ(t.shellRunTimeout, 15s);
    EXPECT_EQ(t.shellRunLongestTimeout, 24h);
    EXPECT_EQ(t.shellTerminateGrace, 1s);
    EXPECT_EQ(t.sessionStartWait, 1500ms);
    EXPECT_EQ(t.sessionSendSettle, 100ms);
    EXPECT_EQ(t.sessionSendWait, 3000ms);
    EXPECT_EQ(t.sessionReadWait, 1000ms);
    EXPECT_EQ(t.sessionInputTimeout, 10s);
    EXPECT_EQ(t.appleScriptTimeout, 20s);
    EXPECT_EQ(t.appleScriptTextTimeout, 30s);
    EXPECT_EQ(t.inputClickPause, 50ms);
    EXPECT_EQ(t.inputDragHold, 100ms);
    EXPECT_EQ(t.inputDragStep, 20ms);
    EXPECT_EQ(t.inputTypePause, 20ms);
    EXPECT_EQ(t.inputKeyHold, 50ms);
    EXPECT_EQ(t.terminalActivateWait, 500ms);
    EXPECT_EQ(t.terminalRaiseWait, 200ms);
    EXPECT_EQ(t.terminalTypePause, 15ms);
    EXPECT_EQ(t.terminalEnterPause, 50ms);
    EXPECT_EQ(t.terminalFocusActivateWait, 300ms);
    EXPECT_EQ(t.terminalFocusKeyHold, 50ms);
    EXPECT_EQ(t.terminalFocusSettle, 200ms);
    // A field added to Timings changes its size: pin its default here too.
    EXPECT_EQ(sizeof(Timings), 26 * sizeof(Timings::Duration));
}

}  // namespace
}  // namespace daridu::test
