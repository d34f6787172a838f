#pragma once
// Every fixed duration of the desktop app's views, so that tests can shorten them all.

#include <chrono>

namespace daridu::ui {

struct UiTimings {
    using Duration = std::chrono::steady_clock::duration;

    // First run: how long after start the onboarding window is raised.
    Duration onboardingRaise = std::chrono::milliseconds(500);
    // Onboarding steps 1 and 2: the advance after the settings page was opened.
    Duration stepAdvance = std::chrono::seconds(1);
    // The permission sequence: how long one app probe may take before it counts as false, and
    // the pause after each one.
    Duration probeLimit = std::chrono::seconds(3);
    Duration probePause = std::chrono::milliseconds(300);
    // The data-removal request, from resolving to the answer's status.
    Duration removalTimeout = std::chrono::seconds(60);
};

}  // namespace daridu::ui
