#pragma once
// Registration of the agent to start when the user logs in.

#include "platform/PlatformService.hpp"

namespace daridu {

class LoginItems : public PlatformService {
  public:
    enum class Status { Enabled, NotRegistered, RequiresApproval, NotFound };

    virtual Status status() = 0;
    // Both return false when the system refused; callers may ignore it.
    virtual bool registerApp() = 0;
    virtual bool unregisterApp() = 0;
};

}  // namespace daridu
