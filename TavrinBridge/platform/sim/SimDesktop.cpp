#include "platform/sim/SimDesktop.hpp"

namespace daridu::sim {

// Copies shared pointers, so the platform and this desktop share the same service objects and
// tests read back what the agent did through them.
Platform SimDesktop::platform(ToolTable tools) {
    Platform p;
    p.defaults = defaults;
    p.credentials = credentials;
    p.loginItems = loginItems;
    p.trash = trash;
    p.accessibility = accessibility;
    p.clock = clock;
    p.scriptEngine = scriptEngine;
    p.screenCapture = screen;
    p.hostFacts = hostFacts;
    p.appLauncher = appLauncher;
    p.clipboard = clipboard;
    p.workspace = workspace;
    p.events = events;
    p.eventStore = eventStore;
    p.contactStore = contactStore;
    p.tools = std::move(tools);
    return p;
}

}  // namespace daridu::sim
