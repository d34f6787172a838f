#pragma once
// Every fixed duration of the agent in one value, so that tests can shorten them all.

#include <chrono>

namespace daridu {

struct Timings {
    using Duration = std::chrono::steady_clock::duration;

    Duration requestTimeout = std::chrono::seconds(30);
    Duration pingInterval = std::chrono::seconds(15);
    Duration reconnectDelay = std::chrono::seconds(2);
    Duration activityReset = std::chrono::seconds(2);

    // Shell commands: the "timeout" of a run when the request gives none, the longest one
    // honoured, and how long a terminated command's group has before it is killed outright.
    Duration shellRunTimeout = std::chrono::seconds(15);
    Duration shellRunLongestTimeout = std::chrono::hours(24);
    Duration shellTerminateGrace = std::chrono::seconds(1);
    // Shell sessions: the fixed waits of start and send, the "wait_ms" defaults of send and
    // read, and how long a line may take to go into a program that does not read its input.
    Duration sessionStartWait = std::chrono::milliseconds(1500);
    Duration sessionSendSettle = std::chrono::milliseconds(100);
    Duration sessionSendWait = std::chrono::milliseconds(3000);
    Duration sessionReadWait = std::chrono::milliseconds(1000);
    Duration sessionInputTimeout = std::chrono::seconds(10);

    // Scripts: the limit every timed script run is given, and how long a script whose text
    // answers the request is waited for (the request limit, after which nobody reads it).
    Duration appleScriptTimeout = std::chrono::seconds(20);
    Duration appleScriptTextTimeout = std::chrono::seconds(30);
    // Synthetic input: a click's pause after its press and after its release, a drag's hold
    // before it moves and its pause after each step, the pause after each typed character, and
    // how long a pressed key is held.
    Duration inputClickPause = std::chrono::milliseconds(50);
    Duration inputDragHold = std::chrono::milliseconds(100);
    Duration inputDragStep = std::chrono::milliseconds(20);
    Duration inputTypePause = std::chrono::milliseconds(20);
    Duration inputKeyHold = std::chrono::milliseconds(50);
    // Typing into a terminal application: the wait after each activation, after raising its
    // window and after each character; the pause before Return and while Return is held.
    Duration terminalActivateWait = std::chrono::milliseconds(500);
    Duration terminalRaiseWait = std::chrono::milliseconds(200);
    Duration terminalTypePause = std::chrono::milliseconds(15);
    Duration terminalEnterPause = std::chrono::milliseconds(50);
    // Toggling the code editor's terminal panel: the wait after activating it, how long the
    // shortcut is held, and the wait after its release.
    Duration terminalFocusActivateWait = std::chrono::milliseconds(300);
    Duration terminalFocusKeyHold = std::chrono::milliseconds(50);
    Duration terminalFocusSettle = std::chrono::milliseconds(200);
};

}  // namespace daridu
