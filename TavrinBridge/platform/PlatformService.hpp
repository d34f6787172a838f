#pragma once
// What every platform service has in common: it can say whether it works on this system, so
// that an action answers with its own failure message instead of calling into nothing.

namespace daridu {

class PlatformService {
  public:
    virtual ~PlatformService() = default;
    // False when the system offers no such service (or refuses it to this process).
    virtual bool isAvailable() const { return true; }
};

}  // namespace daridu
