#pragma once
// The credential kept in memory.

#include "platform/CredentialStore.hpp"

namespace daridu::sim {

class MemoryCredentials final : public CredentialStore {
  public:
    std::optional<std::string> read() override { return secret; }
    void write(const std::string& s) override { secret = s; }
    void remove() override { secret.reset(); }

    std::optional<std::string> secret;
};

}  // namespace daridu::sim
