#pragma once
// The app's scenes: the tray icon (its picture follows the manager's state) with the panel
// under it, the settings window (from the tray icon's menu), and the onboarding window, raised
// shortly after the first start. On a desktop without a tray the panel is a normal window.

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

#include "ui/BridgeModel.hpp"
#include "ui/DesktopHooks.hpp"
#include "ui/OnboardingWindow.hpp"
#include "ui/PanelWindow.hpp"
#include "ui/SettingsWindow.hpp"

class QMenu;

namespace daridu::ui {

class AppShell : public QObject {
    Q_OBJECT

  public:
    struct Options {
        bool onboardingComplete = false;
        // Whether to use the tray; false shows the panel as a window (a desktop without one).
        bool useTray = QSystemTrayIcon::isSystemTrayAvailable();
    };
    AppShell(BridgeModel& model, DesktopHooks hooks, Options options);
    ~AppShell() override;

    PanelWindow& panel() { return *panel_; }
    SettingsWindow& settings() { return *settings_; }
    OnboardingWindow* onboarding() { return onboarding_.get(); }
    QSystemTrayIcon* tray() { return tray_.get(); }
    // The symbol the tray icon shows now.
    std::string_view traySymbolShown() const { return shownSymbol_; }

    // Shows the panel under the tray icon (or as a window), or hides it when shown.
    void togglePanel();
    void openSettings();

  private:
    void followState();
    void raiseWelcomeWindow();

    BridgeModel& model_;
    std::unique_ptr<PanelWindow> panel_;
    std::unique_ptr<SettingsWindow> settings_;
    std::unique_ptr<OnboardingWindow> onboarding_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::string_view shownSymbol_;
};

}  // namespace daridu::ui
