#pragma once
// The system's Accessibility service: reading and driving other applications' user interface.
// So far the trust check that decides the reading actions' fallback; the element operations
// join it with the desktop families.

#include "platform/PlatformService.hpp"

namespace daridu {

class Accessibility : public PlatformService {
  public:
    // Whether this process may use the service, asked without prompting the person.
    virtual bool isTrusted() = 0;
};

// A system without an Accessibility service: never trusted.
class NoAccessibility final : public Accessibility {
  public:
    bool isAvailable() const override { return false; }
    bool isTrusted() override { return false; }
};

}  // namespace daridu
