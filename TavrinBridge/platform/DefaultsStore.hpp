#pragma once
// The application's settings store: a flat map of keys to booleans and strings.

#include <optional>
#include <string_view>

#include "base/DynamicValue.hpp"

#include "platform/PlatformService.hpp"

namespace daridu {

class DefaultsStore : public PlatformService {
  public:
    // The object stored under the key, if any.
    virtual std::optional<DynamicValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, DynamicValue value) = 0;
    virtual void remove(std::string_view key) = 0;
    // Makes every change so far durable. Failures are not reported to the caller.
    virtual void synchronize() = 0;
};

}  // namespace daridu
