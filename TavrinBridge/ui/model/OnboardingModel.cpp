/*
 * Holds the walk-through's four steps and turns a press of the main button into an Effect that the
 * view carries out. pressMain decides from the current step's action. The two settings steps set
 * advancePending_ and wait for advanceLanded. The automation step sets isGranting_ and waits for
 * sequenceEnded. A step without an action moves on at once, or finishes if it is the last. While
 * either flag is set, further presses are absorbed, and mainLabel and secondaryLabel read the same
 * flags to pick their captions.
 */
#include "ui/model/OnboardingModel.hpp"

namespace daridu::ui {

const std::array<OnboardingStep, 4>& onboardingSteps() {
    // A function-local static is built on the first call, and the returned reference stays valid
    // for the whole program, so step() can hand out references into it.
    static const std::array<OnboardingStep, 4> steps{{
        {"hand.raised.circle.fill", "Your privacy comes first",
         "Tavrin Daridu connects your Mac's apps to your Tavrin assistant. All data is encrypted "
         "end to end and only accessible to your Tavrin account. Nothing is sold or shared with "
         "third parties. You control exactly what is shared using the toggles in the menu bar, "
         "and you can wipe all your data from Tavrin's servers at any time with two clicks.",
         std::nullopt},
        {"accessibility.fill", "Enable Accessibility",
         "Daridu needs Accessibility permission to interact with apps on your behalf. This lets "
         "it read screens, press buttons, and fill forms, all invisibly in the background while "
         "you keep working.\n\nA System Settings window will open. Find Tavrin Daridu in the "
         "list and toggle it on.",
         "accessibility"},
        {"rectangle.dashed.badge.record", "Enable Screen Access",
         "Daridu needs Screen Recording permission to take screenshots of your screen so Tavrin "
         "can see what you see and help you with what's on screen.\n\nA System Settings window "
         "will open. Find Tavrin Daridu and toggle it on.",
         "screen_recording"},
        {"app.badge.checkmark.fill", "Connect your apps",
         "Daridu will now connect to your apps. macOS will show a series of permission prompts. "
         "Tap Allow on each one to let Tavrin work with that app.\n\nThis is a one-time setup. "
         "After this, you won't see these prompts again. Apps you don't have installed will be "
         "skipped automatically.",
         "automation"},
    }};
    return steps;
}

std::string buttonLabel(std::optional<std::string_view> action, int currentStep, bool isGranting) {
    // An empty optional compares unequal to every string, so a step without an action falls
    // through to the Continue/Done choice.
    if (action == "accessibility") return "Open System Settings";
    if (action == "automation")
        return isGranting ? "Granting permissions..." : "Grant App Permissions";
    // With four steps, last is 3. The screen recording step (index 2) has no caption of its own,
    // so it reads Continue.
    const int last = static_cast<int>(onboardingSteps().size()) - 1;
    return currentStep < last ? "Continue" : "Done";
}

std::string OnboardingFlow::mainLabel() const {
    return buttonLabel(step().action, currentStep_, isGranting_);
}

std::optional<std::string_view> OnboardingFlow::secondaryLabel() const {
    // The secondary button offers skipping before the last step and postponing on it. It is hidden
    // on the last step while the sequence runs.
    if (!onLastStep()) return text::kSkipSetup;
    if (!isGranting_) return text::kLater;
    return std::nullopt;
}

OnboardingFlow::Effect OnboardingFlow::pressMain() {
    using Kind = Effect::Kind;
    // A second press while an advance is on its way would advance twice; the sequence runs
    // once.
    if (advancePending_ || isGranting_) return {};
    const auto action = step().action;
    if (action == "accessibility" || action == "screen_recording") {
        // The flag holds until the view calls advanceLanded after its delay, so pressing again
        // meanwhile opens no second page.
        advancePending_ = true;
        return {Kind::OpenPageThenAdvance, action == "accessibility" ? SettingsPage::Accessibility
                                                                     : SettingsPage::ScreenCapture};
    }
    if (action == "automation") {
        isGranting_ = true;
        return {Kind::StartPermissionSequence};
    }
    // Only a step with no action gets here; for example, step 0 moves to 1 at once.
    if (!onLastStep()) {
        ++currentStep_;
        return {Kind::Advanced};
    }
    // Finish is returned only when the last step carries no action.
    return {Kind::Finish};
}

void OnboardingFlow::advanceLanded() {
    advancePending_ = false;
    // The bound keeps currentStep_ inside the array, because step() indexes it without a check.
    if (!onLastStep()) ++currentStep_;
}

}  // namespace daridu::ui
