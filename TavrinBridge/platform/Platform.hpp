#pragma once
// The platform services one agent runs on. Each backend (linux/, sim/, later macos/) provides a
// factory that fills in every service: none is ever null; a service the system lacks says so
// through isAvailable().

#include <memory>
#include <string>

#include "platform/Accessibility.hpp"
#include "platform/AppPaths.hpp"
#include "platform/Clock.hpp"
#include "platform/ContactStore.hpp"
#include "platform/CredentialStore.hpp"
#include "platform/DefaultsStore.hpp"
#include "platform/EventStore.hpp"
#include "platform/LoginItems.hpp"
#include "platform/ToolTable.hpp"
#include "platform/Trash.hpp"

namespace daridu {

struct Platform {
    std::shared_ptr<DefaultsStore> defaults;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<LoginItems> loginItems;
    // Where deleted items go so that the user can restore them.
    std::shared_ptr<Trash> trash;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<Clock> clock;
    // Calendars and reminder lists; address books.
    std::shared_ptr<EventStore> eventStore;
    std::shared_ptr<ContactStore> contactStore;
    ToolTable tools;
    AppPaths paths;
    // The current user's home directory, absolute, without a trailing separator; empty when
    // unknown (file actions then refuse every path).
    std::string homeDirectory;
};

// The platform this program was built for (the Linux desktop today).
Platform nativePlatform();

}  // namespace daridu
