#pragma once
// Registration of the agent to start when the user logs in.

namespace daridu {

class LoginItems {
  public:
    enum class Status { Enabled, NotRegistered, RequiresApproval, NotFound };

    virtual ~LoginItems() = default;

    virtual Status status() = 0;
    // Both return false when the system refused; callers may ignore it.
    virtual bool registerApp() = 0;
    virtual bool unregisterApp() = 0;
};

}  // namespace daridu
