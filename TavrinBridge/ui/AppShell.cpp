/*
 * Builds the panel and settings windows, and either a tray icon with its menu or, on a desktop
 * without a tray, the panel shown at once as a plain window. The shell follows the model's changed
 * signal to update the tray and window icons, places the panel beside the tray icon on a click,
 * and on a first run opens the onboarding window and raises the welcome window after a timed
 * delay. The windows, menu and tray icon live as long as the shell through unique pointers.
 */
#include "ui/AppShell.hpp"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "ui/Styles.hpp"
#include "ui/Symbols.hpp"

namespace daridu::ui {

AppShell::AppShell(BridgeModel& model, DesktopHooks hooks, Options options) : model_(model) {
    panel_ = std::make_unique<PanelWindow>(model, hooks, options.useTray);
    settings_ = std::make_unique<SettingsWindow>(model);

    if (options.useTray) {
        menu_ = std::make_unique<QMenu>();
        menu_->addAction("Open Panel", this, &AppShell::togglePanel);
        menu_->addAction("Settings...", this, &AppShell::openSettings);
        menu_->addSeparator();
        // The quit hook is optional; without one the item does nothing.
        menu_->addAction(qs(text::kQuit), this, [hooks] {
            if (hooks.quit) hooks.quit();
        });
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setToolTip(qs(text::kAppName));
        tray_->setContextMenu(menu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Other activation reasons, such as the context menu, do not toggle the panel.
                    if (reason == QSystemTrayIcon::Trigger) togglePanel();
                });
    } else {
        std::fputs(
            "tavrin-daridu: this desktop has no system tray; the panel is shown as a "
            "window.\n",
            stderr);
        panel_->setNote(qs(text::kNoTray));
        panel_->show();
    }
    connect(&model_, &BridgeModel::changed, this, &AppShell::followState);
    // Called once directly so the icon is set before the tray is shown and before any change
    // signal arrives.
    followState();
    if (tray_) tray_->show();

    // The onboarding window exists from the start on a first run; half a second later the app
    // comes to the front with it.
    if (!options.onboardingComplete) {
        onboarding_ = std::make_unique<OnboardingWindow>(model, hooks, false);
        onboarding_->show();
        // The raise delay comes from the model's timings; the cast truncates it to whole
        // milliseconds.
        const auto delay =
            std::chrono::duration_cast<std::chrono::milliseconds>(model_.timings().onboardingRaise);
        QTimer::singleShot(static_cast<int>(delay.count()), this, &AppShell::raiseWelcomeWindow);
    }
}

AppShell::~AppShell() = default;

void AppShell::followState() {
    const std::string_view symbol = traySymbol(trayState(model_.state()));
    // A state that maps to the same symbol leaves both icons untouched.
    if (symbol == shownSymbol_) return;
    shownSymbol_ = symbol;
    if (tray_) tray_->setIcon(trayIcon(symbol));
    QApplication::setWindowIcon(trayIcon(symbol));
}

void AppShell::raiseWelcomeWindow() {
    // The first open window whose title holds "Welcome" (case-sensitive) comes to the front.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->windowTitle().contains("Welcome", Qt::CaseSensitive))
            continue;
        window->raise();
        window->activateWindow();
        return;
    }
}

void AppShell::togglePanel() {
    // A panel hidden just now counts as shown, so that click closes it rather than reopening it;
    // without a tray the panel is always shown and raised.
    if (tray_ && (panel_->isVisible() || panel_->hiddenJustNow())) {
        panel_->hide();
        return;
    }
    // The panel's size is settled before sizeHint is read for placement.
    panel_->adjustSize();
    if (tray_) {
        // Under the icon, kept on its screen (above it when the tray is at the bottom).
        const QRect icon = tray_->geometry();
        QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        const QSize size = panel_->sizeHint();
        // E.g. an icon centred at x 1000 with bottom 24 and a 300 x 400 panel give (850, 28);
        // without valid icon geometry the panel sits 8 px inside the area's top-right corner.
        QPoint at = icon.isValid() ? QPoint(icon.center().x() - size.width() / 2, icon.bottom() + 4)
                                   : QPoint(area.right() - size.width() - 8, area.top() + 8);
        // Flips above the icon when the panel would pass the bottom, e.g. icon top 1050 gives y =
        // 1050 - 400 - 4 = 646.
        if (at.y() + size.height() > area.bottom()) at.setY(icon.top() - size.height() - 4);
        at.setX(std::clamp(at.x(), area.left() + 4, area.right() - size.width() - 4));
        // The max keeps the upper bound no lower than the lower one, so a panel taller than the
        // area is pinned 4 px below its top.
        at.setY(std::clamp(at.y(), area.top() + 4,
                           std::max(area.top() + 4, area.bottom() - size.height() - 4)));
        panel_->move(at);
    }
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void AppShell::openSettings() {
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

}  // namespace daridu::ui
