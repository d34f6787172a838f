#pragma once
// The simulated desktop: in-process, deterministic stand-ins for every platform service. Tests
// script them and read back what the agent did.

#include <mutex>
#include <string>
#include <vector>

#include "platform/Platform.hpp"

namespace daridu::sim {

class MemoryDefaults final : public DefaultsStore {
  public:
    std::optional<DynamicValue> object(std::string_view key) const override;
    void set(std::string_view key, DynamicValue value) override;
    void remove(std::string_view key) override;
    void synchronize() override { ++synchronizeCount; }

    DynamicMap values;
    int synchronizeCount = 0;
};

class MemoryCredentials final : public CredentialStore {
  public:
    std::optional<std::string> read() override { return secret; }
    void write(const std::string& s) override { secret = s; }
    void remove() override { secret.reset(); }

    std::optional<std::string> secret;
};

class SimLoginItems final : public LoginItems {
  public:
    Status status() override { return current; }
    bool registerApp() override;
    bool unregisterApp() override;

    Status current = Status::NotRegistered;
    bool refuse = false;             // the system declines registration
    std::vector<std::string> calls;  // "register" / "unregister", in order
};

struct SimDesktop {
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::shared_ptr<MemoryCredentials> credentials = std::make_shared<MemoryCredentials>();
    std::shared_ptr<SimLoginItems> loginItems = std::make_shared<SimLoginItems>();
    bool accessibilityTrusted = false;

    // A platform whose services are this desktop's; the desktop must outlive it.
    Platform platform(ToolTable tools = {});
};

}  // namespace daridu::sim
