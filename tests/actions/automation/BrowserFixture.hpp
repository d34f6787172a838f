#pragma once
// The browser family on the simulated desktop: scripts go to the sim engine, URLs to the sim
// launcher.

#include <memory>

#include "actions/automation/BrowserBridge.hpp"
#include "actions/automation/ScriptedBrowser.hpp"
#include "actions/automation/SystemFixture.hpp"

namespace daridu::test {

struct BrowserOn {
    BrowserOn()
        : scripts(std::make_shared<ScriptRunner>(desktop.scriptEngine, shortScriptTimings())),
          browser(std::make_shared<BrowserBridge>(
              std::make_shared<ScriptedBrowser>(scripts, desktop.appLauncher),
              shortScriptTimings())) {}

    sim::SimDesktop desktop;
    std::shared_ptr<ScriptRunner> scripts;
    std::shared_ptr<BrowserBridge> browser;
};

using BrowserOperation = ActionResult (BrowserBridge::*)(const ActionParams&);

}  // namespace daridu::test
