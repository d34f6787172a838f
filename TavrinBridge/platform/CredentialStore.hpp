#pragma once
// The secure store holding the pairing credential (item "bridgeToken").
//
// Its calls never make the caller wait for the store. A store that may take long (a service
// that does not answer, an unlock prompt nobody answers) takes the calls on a thread of its own,
// in the order they were made, and answers a read there; a store that answers at once may call
// `done` before read() returns. Writing and removing are fire-and-forget.

#include <functional>
#include <optional>
#include <string>

#include "platform/PlatformService.hpp"

namespace daridu {

class CredentialStore : public PlatformService {
  public:
    // Called with what the store holds: the credential, or nothing.
    using ReadDone = std::function<void(std::optional<std::string>)>;

    virtual void read(ReadDone done) = 0;
    virtual void write(const std::string& secret) = 0;
    virtual void remove() = 0;
};

}  // namespace daridu
