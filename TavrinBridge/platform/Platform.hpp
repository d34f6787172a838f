#pragma once
// The platform services one agent runs on. Each backend (linux/, sim/, later macos/) provides a
// factory that fills in every service: none is ever null; a service the system lacks says so
// through isAvailable().

#include <memory>
#include <string>

#include "platform/Accessibility.hpp"
#include "platform/AppLauncher.hpp"
#include "platform/AppPaths.hpp"
#include "platform/Clipboard.hpp"
#include "platform/Clock.hpp"
#include "platform/ContactStore.hpp"
#include "platform/CredentialStore.hpp"
#include "platform/DefaultsStore.hpp"
#include "platform/EventPoster.hpp"
#include "platform/EventStore.hpp"
#include "platform/HostFacts.hpp"
#include "platform/LoginItems.hpp"
#include "platform/ScreenCapture.hpp"
#include "platform/ScriptEngine.hpp"
#include "platform/ToolTable.hpp"
#include "platform/Trash.hpp"
#include "platform/WebBrowser.hpp"
#include "platform/Workspace.hpp"

namespace daridu {

struct Platform {
    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<LoginItems> loginItems;
    // Where deleted items go so that the user can restore them.
    std::shared_ptr<Trash> trash;
    std::shared_ptr<Accessibility> accessibility;
    // The running applications, and bringing one to the front.
    std::shared_ptr<Workspace> workspace;
    // The running applications as the Accessibility service names them, where that differs
    // from the workspace (on Linux the AT-SPI application names); the Accessibility actions
    // find applications in it. Null: the workspace's own list.
    std::shared_ptr<Workspace> accessibleApplications;
    // Synthetic mouse, keyboard and scroll input.
    std::shared_ptr<EventPoster> events;
    std::shared_ptr<Clock> clock;
    // The AppleScript engine (refuses every script where the system has none).
    std::shared_ptr<ScriptEngine> scriptEngine;
    std::shared_ptr<ScreenCapture> screenCapture;
    std::shared_ptr<HostFacts> hostFacts;
    // Opens applications by name and URLs.
    std::shared_ptr<AppLauncher> appLauncher;
    // The clipboard where it is not reached through the script engine.
    std::shared_ptr<Clipboard> clipboard;
    // The web browser where it is not driven through the script engine (the DevTools browser
    // on Linux); NoWebBrowser where the browser actions run their scripts.
    std::shared_ptr<WebBrowser> browser = std::make_shared<NoWebBrowser>();
    // Calendars and reminder lists; address books.
    std::shared_ptr<EventStore> eventStore;
    std::shared_ptr<ContactStore> contactStore;
    // Why the desktop's screen, input and clipboard are out of reach (no display to connect
    // to); empty when they are there. The actions that need them answer this instead of their
    // own failure messages, which would send the person to a permission they cannot grant.
    std::string desktopMissing;
    ToolTable tools;
    AppPaths paths;
    // The current user's home directory, absolute, without a trailing separator; empty when
    // unknown (file actions then refuse every path).
    std::string homeDirectory;
};

// The platform this program was built for (the Linux desktop today).
Platform nativePlatform();

// Only where that platform keeps the agent's own things; cheap, touches no service.
AppPaths nativeAppPaths();

}  // namespace daridu
