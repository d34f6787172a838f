#pragma once
// The desktop's running applications, and bringing one of them to the front.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformService.hpp"

namespace daridu {

struct RunningApplication {
    std::optional<std::string> name;  // the display name, none when the application has none
    std::int64_t processId = 0;
    // An ordinary application with a Dock icon (regular activation policy), not an accessory
    // or a background agent.
    bool regular = false;
};

enum class Activation {
    Plain,              // no options
    IgnoringOtherApps,  // takes the front even from the application that has it
};

class Workspace : public PlatformService {
  public:
    // The running applications in the workspace's own order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // Asks for the application to come to the front; it may take effect later, or not at all.
    virtual void activate(std::int64_t processId, Activation options) = 0;
    // Whether the application is the active one now.
    virtual bool isActive(std::int64_t processId) = 0;
};

// A system whose running applications the agent cannot see: none are listed.
class NoWorkspace final : public Workspace {
  public:
    bool isAvailable() const override { return false; }
    std::vector<RunningApplication> runningApplications() override { return {}; }
    void activate(std::int64_t, Activation) override {}
    bool isActive(std::int64_t) override { return false; }
};

}  // namespace daridu
