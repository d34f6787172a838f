#pragma once
// The Accessibility service with a trust flag the test sets.

#include <atomic>

#include "platform/Accessibility.hpp"

namespace daridu::sim {

class SimAccessibility final : public Accessibility {
  public:
    bool isTrusted() override { return trusted; }

    std::atomic<bool> trusted = false;
};

}  // namespace daridu::sim
