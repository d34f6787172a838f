#pragma once
// The login-item service: a status the test sets, and the calls the agent made.

#include <string>
#include <vector>

#include "platform/LoginItems.hpp"

namespace daridu::sim {

class SimLoginItems final : public LoginItems {
  public:
    Status status() override { return current; }
    bool registerApp() override;
    bool unregisterApp() override;

    Status current = Status::NotRegistered;
    bool refuse = false;             // the system declines registration
    std::vector<std::string> calls;  // "register" / "unregister", in order
};

}  // namespace daridu::sim
