#pragma once
// The first-run walk-through without the toolkit: its four steps with their texts, the main
// button's caption, and what a press does. The view applies the effects (opening a settings
// page, the delayed advance, the permission sequence) and shows the state.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/model/SettingsPages.hpp"

namespace daridu::ui {

struct OnboardingStep {
    std::string_view icon;  // symbol name
    std::string_view title;
    std::string_view body;
    std::optional<std::string_view> action;  // "accessibility", "screen_recording", "automation"
};
const std::array<OnboardingStep, 4>& onboardingSteps();

// The main button's caption for a step's action.
std::string buttonLabel(std::optional<std::string_view> action, int currentStep, bool isGranting);

class OnboardingFlow {
  public:
    // What the view does after a press of the main button.
    struct Effect {
        enum class Kind {
            None,                     // absorbed (an advance is pending, or the sequence runs)
            OpenPageThenAdvance,      // open `page`, call advanceLanded() after the step delay
            StartPermissionSequence,  // run the sequence, then call sequenceEnded()
            Advanced,                 // currentStep moved on at once
            Finish,                   // store the completion and show the completed content
        };
        Kind kind = Kind::None;
        SettingsPage page = SettingsPage::Accessibility;
    };

    int currentStep() const { return currentStep_; }
    bool isGranting() const { return isGranting_; }
    bool advancePending() const { return advancePending_; }
    const OnboardingStep& step() const { return onboardingSteps()[currentStep_]; }
    bool onLastStep() const {
        return currentStep_ + 1 == static_cast<int>(onboardingSteps().size());
    }

    std::string mainLabel() const;
    // "Skip setup", "I'll do this later", or none while the sequence runs on the last step.
    std::optional<std::string_view> secondaryLabel() const;
    // The main button is disabled while the sequence runs.
    bool mainEnabled() const { return !isGranting_; }

    Effect pressMain();
    // The delayed advance of steps 1 and 2 has come: one step on, never past the last.
    void advanceLanded();
    void sequenceEnded() { isGranting_ = false; }

  private:
    int currentStep_ = 0;
    bool isGranting_ = false;
    bool advancePending_ = false;
};

namespace text {
inline constexpr std::string_view kSkipSetup = "Skip setup";
inline constexpr std::string_view kLater = "I'll do this later";
inline constexpr std::string_view kOnboardingTitle = "Welcome to Tavrin Daridu";
inline constexpr std::string_view kSetupComplete = "Setup complete";
inline constexpr std::string_view kCompleteNote =
    "You can close this window. Daridu runs in the menu bar.";
}  // namespace text

}  // namespace daridu::ui
