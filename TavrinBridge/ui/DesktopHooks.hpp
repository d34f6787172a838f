#pragma once
// What the views ask of the desktop itself (not of the manager): opening a settings page,
// whether the screen can be captured, ending the app. Tests give recording stand-ins.

#include <functional>

#include "ui/model/SettingsPages.hpp"

namespace daridu::ui {

struct DesktopHooks {
    // Opens the page; false when nothing could be started (the caller says so).
    std::function<bool(SettingsPage)> openPage;
    // A 1 x 1 capture of the screen's corner gives an image.
    std::function<bool()> canCaptureScreen;
    std::function<void()> quit;
};

// The real ones: the desktop's settings program (settingsPageCommands, started detached), a
// grab of the primary screen, QApplication::quit.
DesktopHooks nativeDesktopHooks();

}  // namespace daridu::ui
