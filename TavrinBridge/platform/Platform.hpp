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
#include "platform/Trash.hpp"

namespace daridu {

struct Platform {
    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<LoginItems> loginItems;
    ToolTable tools;
    // The current user's home directory, absolute, without a trailing separator; empty when
    // unknown (file actions then refuse every path).
    std::string homeDirectory;
    // Where deleted items go so that the user can restore them; may be null.
    std::shared_ptr<Trash> trash;
    // The system's Accessibility trust check, without prompting.
    std::function<bool()> isAccessibilityTrusted = [] { return false; };
};

// The platform this program was built for (the Linux desktop today).
Platform nativePlatform();

}  // namespace daridu
