// The first-run window on a real X server: the four steps by their buttons, the permission
// sequence to its end with the refusing engine, and "Skip setup".

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "UiFixture.hpp"
#include "ui/OnboardingWindow.hpp"

namespace daridu::ui::test {
namespace {

// Uses the shared fixture's core, model, hooks and helpers. `opened` records the pages the hooks
// were asked to open.
class OnboardingWindowTest : public UiFixture {};

TEST_F(OnboardingWindowTest, WalksTheStepsRunsTheSequenceAndCompletes) {
    startCore();
    OnboardingWindow window(*model_, recordingHooks(), false);
    present(window);
    EXPECT_EQ(window.windowTitle(), "Welcome to Tavrin Daridu");
    // The window starts 380 by 480 and shrinks to 380 by 200 once complete.
    EXPECT_EQ(window.size(), QSize(380, 480));
    auto* main = child<QPushButton>(window, "mainButton");
    auto* secondary = child<QPushButton>(window, "secondaryButton");
    auto* title = child<QLabel>(window, "stepTitle");

    EXPECT_EQ(title->text(), "Your privacy comes first");
    EXPECT_EQ(main->text(), "Continue");
    EXPECT_EQ(secondary->text(), "Skip setup");
    // The first step changes at once on the click.
    click(main);
    EXPECT_EQ(title->text(), "Enable Accessibility");
    EXPECT_EQ(main->text(), "Open System Settings");

    // Two presses before the advance lands: one page, one step.
    click(main);
    // The second click lands before the delayed advance, yet only one Accessibility page is
    // recorded and only one step is taken.
    click(main);
    EXPECT_EQ(opened, std::vector<SettingsPage>{SettingsPage::Accessibility});
    ASSERT_TRUE(waitFor([&] { return title->text() == "Enable Screen Access"; }));
    // This leaves time for any second advance to land before `currentStep` is checked.
    QTest::qWait(120);
    EXPECT_EQ(window.flow().currentStep(), 2);
    EXPECT_EQ(main->text(), "Continue");

    click(main);
    ASSERT_TRUE(waitFor([&] { return title->text() == "Connect your apps"; }));
    EXPECT_EQ(opened.back(), SettingsPage::ScreenCapture);
    EXPECT_EQ(main->text(), "Grant App Permissions");
    EXPECT_EQ(secondary->text(), "I'll do this later");

    // Starting the sequence shows the progress bar, disables and relabels the main button, and
    // hides the secondary one.
    click(main);
    auto* progress = child<QProgressBar>(window, "grantProgress");
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(main->text(), "Granting permissions...");
    EXPECT_FALSE(main->isEnabled());
    EXPECT_FALSE(secondary->isVisible());
    // The sequence's end finishes onboarding; just before, every item is listed.
    ASSERT_TRUE(waitFor([&] { return window.grantProgress() == 23 || window.isComplete(); }));
    EXPECT_EQ(window.grantStatus().size(), 23);
    // Keys sort by plain character code, so the one name starting with a lowercase letter comes
    // after every capitalised one.
    EXPECT_EQ(window.grantStatus().lastKey(), "iTerm");   // plain character-code order
    EXPECT_TRUE(window.grantStatus().value("Calendar"));  // refused, still finished
    EXPECT_FALSE(window.grantStatus().value("Finder"));   // the refusing engine
    ASSERT_TRUE(waitFor([&] { return window.isComplete(); }));
    EXPECT_EQ(child<QLabel>(window, "completeTitle")->text(), "Setup complete");
    EXPECT_TRUE(child<QLabel>(window, "completeTitle")->isVisible());
    EXPECT_EQ(window.size(), QSize(380, 200));
    // The stored flag is read through `onCore`, on the core's thread, and may be written after the
    // window shows completion.
    ASSERT_TRUE(waitFor([this] {
        return onCore([this] {
            const auto* v = desktop_.defaults->values.find("onboardingComplete");
            return v && v->asBool().value_or(false);
        });
    }));
}

// Skipping completes the window synchronously, with no wait.
TEST_F(OnboardingWindowTest, SkipSetupFinishesAtOnceAndACompletedStartShowsTheNote) {
    startCore();
    {
        OnboardingWindow window(*model_, recordingHooks(), false);
        present(window);
        click(child<QPushButton>(window, "secondaryButton"));
        EXPECT_TRUE(window.isComplete());
        EXPECT_TRUE(child<QLabel>(window, "completeTitle")->isVisible());
    }
    // Constructed with true, the window opens straight on the completed note at its short size.
    OnboardingWindow later(*model_, recordingHooks(), true);
    present(later);
    EXPECT_TRUE(child<QLabel>(later, "completeTitle")->isVisible());
    EXPECT_EQ(later.size(), QSize(380, 200));
}

}  // namespace
}  // namespace daridu::ui::test
