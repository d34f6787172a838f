// The walk-through's steps, captions and advance.

#include <gtest/gtest.h>

#include "ui/model/OnboardingModel.hpp"

namespace daridu::ui {
namespace {

using Kind = OnboardingFlow::Effect::Kind;

TEST(OnboardingSteps, FourStepsWithTheirActions) {
    const auto& steps = onboardingSteps();
    EXPECT_EQ(steps[0].title, "Your privacy comes first");
    EXPECT_EQ(steps[1].title, "Enable Accessibility");
    EXPECT_EQ(steps[2].title, "Enable Screen Access");
    EXPECT_EQ(steps[3].title, "Connect your apps");
    EXPECT_EQ(steps[0].action, std::nullopt);
    EXPECT_EQ(steps[1].action, "accessibility");
    EXPECT_EQ(steps[2].action, "screen_recording");
    EXPECT_EQ(steps[3].action, "automation");
    // Two paragraphs are separated by two line breaks.
    EXPECT_NE(steps[1].body.find("background while you keep working.\n\nA System Settings"),
              std::string_view::npos);
}

// The label depends on the step's action and on whether the step is the last.
TEST(OnboardingSteps, ButtonLabelForEveryActionStepAndGrantingState) {
    struct Case {
        std::optional<std::string_view> action;
        int step;
        bool granting;
        const char* label;
    };
    // At step 3 an action that is absent or not "automation" gives "Done". An unknown action
    // before the last step falls back to "Continue", and so does "screen_recording" at step 2.
    const Case cases[] = {
        {std::nullopt, 0, false, "Continue"},
        {"accessibility", 1, false, "Open System Settings"},
        {"screen_recording", 2, false, "Continue"},
        {"automation", 3, false, "Grant App Permissions"},
        {"automation", 3, true, "Granting permissions..."},
        {std::nullopt, 3, false, "Done"},
        {"screen_recording", 3, false, "Done"},
        {"other", 1, false, "Continue"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buttonLabel(c.action, c.step, c.granting), c.label)
            << c.action.value_or("none") << " " << c.step;
}

// Step 0 advances at once. Steps 1 and 2 ask the caller to open a settings page and move only when
// advanceLanded is called, and presses in between are absorbed. Step 3 starts the permission
// sequence once, and the main button stays disabled until sequenceEnded.
TEST(OnboardingFlow, StepsAdvanceOnceEachAndRepeatedPressesAreAbsorbed) {
    OnboardingFlow flow;
    EXPECT_EQ(flow.mainLabel(), "Continue");
    EXPECT_EQ(flow.secondaryLabel(), "Skip setup");
    EXPECT_EQ(flow.pressMain().kind, Kind::Advanced);
    EXPECT_EQ(flow.currentStep(), 1);

    const auto open = flow.pressMain();
    EXPECT_EQ(open.kind, Kind::OpenPageThenAdvance);
    EXPECT_EQ(open.page, SettingsPage::Accessibility);
    // The step moves only in advanceLanded, so the caller decides how long to wait after opening
    // the page.
    EXPECT_EQ(flow.currentStep(), 1);              // not yet: after the delay
    EXPECT_EQ(flow.pressMain().kind, Kind::None);  // a second press before the advance
    flow.advanceLanded();
    EXPECT_EQ(flow.currentStep(), 2);

    const auto screen = flow.pressMain();
    EXPECT_EQ(screen.kind, Kind::OpenPageThenAdvance);
    EXPECT_EQ(screen.page, SettingsPage::ScreenCapture);
    flow.advanceLanded();
    EXPECT_EQ(flow.currentStep(), 3);
    // The last step changes the secondary label from "Skip setup".
    EXPECT_EQ(flow.secondaryLabel(), "I'll do this later");

    EXPECT_EQ(flow.pressMain().kind, Kind::StartPermissionSequence);
    EXPECT_TRUE(flow.isGranting());
    EXPECT_FALSE(flow.mainEnabled());
    EXPECT_EQ(flow.mainLabel(), "Granting permissions...");
    // While granting, there is no secondary button at all.
    EXPECT_EQ(flow.secondaryLabel(), std::nullopt);
    EXPECT_EQ(flow.pressMain().kind, Kind::None);  // the sequence runs once
    flow.sequenceEnded();
    EXPECT_TRUE(flow.mainEnabled());
}

// advanceLanded moves the step even without a pending press, but stops at the last index, 3,
// however often it is called.
TEST(OnboardingFlow, AnAdvanceNeverLeavesTheSteps) {
    OnboardingFlow flow;
    for (int i = 0; i < 10; ++i) flow.advanceLanded();
    EXPECT_EQ(flow.currentStep(), 3);
}

}  // namespace
}  // namespace daridu::ui
