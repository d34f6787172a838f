#pragma once
// Settings kept in memory; counts how often they were made durable.

#include "platform/DefaultsStore.hpp"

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

}  // namespace daridu::sim
