/*
 * Builds the real desktop hooks: a settings page opens by trying each candidate command in order
 * until one starts detached; screen capture is judged by grabbing one pixel of the primary screen;
 * quit ends the Qt application.
 */
#include "ui/DesktopHooks.hpp"

#include <QApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

namespace daridu::ui {

DesktopHooks nativeDesktopHooks() {
    DesktopHooks hooks;
    hooks.openPage = [](SettingsPage page) {
        for (const auto& command : settingsPageCommands(page)) {
            QStringList arguments;
            for (const auto& a : command.arguments) arguments << QString::fromStdString(a);
            if (QProcess::startDetached(QString::fromStdString(command.program), arguments))
                return true;
        }
        return false;
    };
    hooks.canCaptureScreen = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        // With no primary screen nothing can be captured.
        if (!screen) return false;
        return !screen->grabWindow(0, 0, 0, 1, 1).isNull();
    };
    hooks.quit = [] { QApplication::quit(); };
    return hooks;
}

}  // namespace daridu::ui
