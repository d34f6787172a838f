#pragma once
// The platform services one agent runs on, bundled. Each backend (linux/, sim/, later macos/)
// provides a factory that fills this in.

#include <functional>
#include <memory>
#include <string>

#include "platform/CredentialStore.hpp"
#include "platform/DefaultsStore.hpp"
#include "platform/LoginItems.hpp"
#include "platform/ToolTable.hpp"

namespace daridu {

struct Platform {
    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<LoginItems> loginItems;
    ToolTable tools;
    // The user's home directory: where commands and sessions start.
    std::string homeDirectory;
    // The system's Accessibility trust check, without prompting.
    std::function<bool()> isAccessibilityTrusted = [] { return false; };
};

// The platform this program was built for (the Linux desktop today).
Platform nativePlatform();

}  // namespace daridu
