#pragma once
// The secure store holding the pairing credential (item "bridgeToken").

#include <optional>
#include <string>

#include "platform/PlatformService.hpp"

namespace daridu {

class CredentialStore : public PlatformService {
  public:
    virtual std::optional<std::string> read() = 0;
    virtual void write(const std::string& secret) = 0;
    virtual void remove() = 0;
};

}  // namespace daridu
