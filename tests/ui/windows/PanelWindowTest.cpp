// The panel on a real X server: pairing with the development service from the pair button,
// the sharing switches, Computer Control behind its confirmation, the probe rows, Disconnect.

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "UiFixture.hpp"
#include "ui/PanelWindow.hpp"

namespace daridu::ui::test {
namespace {

// Uses the shared fixture. `opened`, `openPageWorks` and `quits` come from its recording hooks.
class PanelWindowTest : public UiFixture {};

TEST_F(PanelWindowTest, PairsWithTheServiceTogglesSourcesAndDisconnects) {
    // A trusted accessibility check is what later turns the App Control row on.
    desktop_.accessibility->trusted = true;
    startCore();
    PanelWindow panel(*model_, recordingHooks(), false);
    present(panel);

    // Not paired: the pair button, no paired section, no Disconnect.
    auto* pair = child<QPushButton>(panel, "pairButton");
    EXPECT_EQ(pair->text(), "Pair with Tavrin...");
    EXPECT_FALSE(child<QWidget>(panel, "pairedSection")->isVisible());
    EXPECT_FALSE(child<QPushButton>(panel, "disconnectButton")->isVisible());
    EXPECT_TRUE(child<QPushButton>(panel, "quitButton")->isVisible());

    // Pressing pair must replace the button with a six-character code that can be selected with
    // the mouse.
    click(pair);
    auto* code = child<QLabel>(panel, "pairingCode");
    ASSERT_TRUE(waitFor([&] { return code->isVisible() && code->text().size() == 6; }));
    EXPECT_FALSE(pair->isVisible());
    EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);

    ASSERT_TRUE(enterCodeAtService());
    ASSERT_TRUE(waitFor([&] { return child<QWidget>(panel, "pairedSection")->isVisible(); }));
    EXPECT_FALSE(code->isVisible());
    EXPECT_TRUE(child<QPushButton>(panel, "disconnectButton")->isVisible());
    ASSERT_TRUE(waitFor([&] { return model_->state().isConnected; }));

    // A request from the service shows in the activity line while it runs.
    auto* line = child<QLabel>(panel, "activityLine");
    // The activity line shows only while the request runs and may disappear between polls. Each
    // model change therefore records the text while the line is visible.
    QString seen;
    QObject::connect(model_.get(), &BridgeModel::changed, &panel, [&] {
        if (line->isVisible()) seen = line->text();
    });
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(onCore([this] {
        return service_->request("files.read", {}, [](std::optional<DynamicValue>) {});
    }));
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, "Tavrin is using: Files Read");
    ASSERT_TRUE(waitFor([&] { return !line->isVisible(); }));

    // Mail off: the manager's toggle and the stored settings follow.
    ToggleRow* mail = panel.row("Mail");
    ASSERT_TRUE(mail->toggle()->isChecked());
    // Switching the row off must reach the manager's share toggle and the stored `shareMail`
    // value, read on the core thread.
    click(mail->toggle());
    ASSERT_TRUE(waitFor([&] { return !model_->state().share(Toggle::Mail); }));
    EXPECT_FALSE(mail->toggle()->isChecked());
    EXPECT_EQ(onCore([this] { return desktop_.defaults->values.find("shareMail")->asBool(); }),
              false);

    // The probe rows: App Control follows the trust check, Screen Vision the capture probe;
    // flipping Screen Vision on opens its page and the switch goes back to off.
    ASSERT_TRUE(waitFor([&] { return panel.row("App Control")->toggle()->isChecked(); }));
    ToggleRow* screen = panel.row("Screen Vision");
    EXPECT_FALSE(screen->toggle()->isChecked());
    // Switching Screen Vision on must open the screen-capture page. The test then expects the
    // switch to fall back to off.
    click(screen->toggle());
    EXPECT_EQ(opened, std::vector<SettingsPage>{SettingsPage::ScreenCapture});
    ASSERT_TRUE(waitFor([&] { return !screen->toggle()->isChecked(); }));
    // Flipping App Control off changes nothing.
    click(panel.row("App Control")->toggle());
    ASSERT_TRUE(waitFor([&] { return panel.row("App Control")->toggle()->isChecked(); }));

    // "Fix App Permissions" opens the automation page; a page that cannot be opened says so.
    openPageWorks = false;
    click(child<QPushButton>(panel, "fixPermissionsButton"));
    EXPECT_EQ(opened.back(), SettingsPage::Automation);
    auto* note = child<QLabel>(panel, "panelNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(),
              "No settings page for Fix App Permissions could be opened on this desktop.");

    // Disconnect must bring the pair button back, clear the manager's pairing, and leave the
    // service with no agents.
    click(child<QPushButton>(panel, "disconnectButton"));
    ASSERT_TRUE(waitFor([&] { return pair->isVisible(); }));
    EXPECT_FALSE(onCore([this] { return manager_->isPaired(); }));
    EXPECT_TRUE(onCore([this] { return service_->agents().agents().empty(); }));

    // The quit button calls the quit hook exactly once.
    click(child<QPushButton>(panel, "quitButton"));
    EXPECT_EQ(quits, 1);
}

TEST_F(PanelWindowTest, ComputerControlAsksFirstAndItsRowsFollow) {
    startCore();
    ASSERT_TRUE(pairNow());
    PanelWindow panel(*model_, recordingHooks(), false);
    present(panel);
    ASSERT_TRUE(waitFor([&] { return child<QWidget>(panel, "pairedSection")->isVisible(); }));
    auto* control = child<Switch>(panel, "computerControlSwitch");
    auto* rows = child<QWidget>(panel, "unrestrictedRows");
    auto* hint = child<QLabel>(panel, "unrestrictedHint");
    EXPECT_FALSE(rows->isVisible());
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "Files, browser, and terminal access.");

    // On, then Cancel: nothing changes and nothing is saved.
    click(control);
    // Switching on only raises the alert. The switch stays off until the alert is answered.
    ASSERT_TRUE(waitFor([&] { return panel.computerControlAlert() != nullptr; }));
    QMessageBox* alert = panel.computerControlAlert();
    EXPECT_EQ(alert->windowTitle(), "Enable Computer Control?");
    EXPECT_EQ(alert->informativeText(),
              "Tavrin will be able to access your files, control your browser, and run terminal "
              "commands. You can turn this off at any time.");
    EXPECT_FALSE(control->isChecked());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    click(alert->findChild<QPushButton*>("alertCancel"));
    // After Cancel the alert is gone, and the 50 ms wait lets any late change show before checking
    // that nothing was enabled.
    ASSERT_TRUE(waitFor([&] { return panel.computerControlAlert() == nullptr; }));
    QTest::qWait(50);
    EXPECT_FALSE(model_->state().unrestrictedMode);
    EXPECT_FALSE(rows->isVisible());

    // On, then Enable: saved, and Files, Browser and Terminal appear.
    click(control);
    ASSERT_TRUE(waitFor([&] { return panel.computerControlAlert() != nullptr; }));
    alert = panel.computerControlAlert();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    // Enable saves `unrestrictedMode` as true, shows the extra rows, and hides the hint.
    click(alert->findChild<QPushButton*>("alertEnable"));
    ASSERT_TRUE(waitFor([&] { return rows->isVisible(); }));
    EXPECT_TRUE(control->isChecked());
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(panel.row("Terminal")->isVisible());
    EXPECT_EQ(
        onCore([this] { return desktop_.defaults->values.find("unrestrictedMode")->asBool(); }),
        true);

    // Off: at once, without asking, saved.
    click(control);
    ASSERT_TRUE(waitFor([&] { return !rows->isVisible(); }));
    EXPECT_EQ(panel.computerControlAlert(), nullptr);
    EXPECT_EQ(
        onCore([this] { return desktop_.defaults->values.find("unrestrictedMode")->asBool(); }),
        false);
}

// The bad address is set on the core before the panel opens. The test expects the error only once
// pairing starts, while the code is still shown.
TEST_F(PanelWindowTest, AGarbageServerAddressIsSaidWhenPairingStarts) {
    startCore();
    onCore([this] { manager_->setServerUrl("garbage"); });
    PanelWindow panel(*model_, recordingHooks(), false);
    present(panel);
    auto* problem = child<QLabel>(panel, "connectionProblem");
    EXPECT_FALSE(problem->isVisible());
    click(child<QPushButton>(panel, "pairButton"));
    ASSERT_TRUE(waitFor([&] { return problem->isVisible(); }));
    EXPECT_EQ(problem->text(),
              "Not a ws:// or wss:// server address: \"garbage\". Change it in Settings.");
    // The app stays responsive: the code is shown and the pairing can be forgotten.
    EXPECT_TRUE(child<QLabel>(panel, "pairingCode")->isVisible());
}

// With no manager, `model.show` alone drives the panel. The activity line follows `isActive`.
TEST_F(PanelWindowTest, ActivityLineAndStatusMarkWithoutAManager) {
    BridgeModel model({}, {});
    PanelWindow panel(model, recordingHooks(), false);
    BridgeSnapshot state;
    state.isPaired = true;
    state.isActive = true;
    state.lastAction = "Files Read";
    model.show(state);
    present(panel);
    auto* line = child<QLabel>(panel, "activityLine");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), "Tavrin is using: Files Read");
    state.isActive = false;
    model.show(state);
    EXPECT_FALSE(line->isVisible());
}

TEST_F(PanelWindowTest, ARowNeedingAFixIsOneButtonWithTheBadge) {
    static constexpr PanelRow kRow{
        "Calendar",  "calendar", RowGroup::Apps, RowBinding::Share, Toggle::Calendar,
        Tint::Green, {}};
    // A row that is on but needs a system setting must show only the fix button. Each click emits
    // `fixPressed` once, and a later Granted value brings the switch back.
    ToggleRow row(kRow);
    int fixes = 0;
    QObject::connect(&row, &ToggleRow::fixPressed, [&] { ++fixes; });
    row.showValue({true, PermissionState::NeedsSystemSetting});
    present(row);
    EXPECT_EQ(row.presentation(), RowPresentation::NeedsFix);
    EXPECT_FALSE(row.toggle()->isVisible());
    EXPECT_EQ(
        row.fixButton()->toolTip(),
        "Opens System Settings. If Tavrin Daridu isn't listed, restart your Mac and try again.");
    click(row.fixButton());
    EXPECT_EQ(fixes, 1);
    row.showValue({true, PermissionState::Granted});
    EXPECT_TRUE(row.toggle()->isVisible());
    EXPECT_FALSE(row.fixButton()->isVisible());
}

}  // namespace
}  // namespace daridu::ui::test
