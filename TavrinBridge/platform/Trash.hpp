#pragma once
// The user's Trash: items moved there can be restored from the desktop.

#include <string>
#include <variant>

#include "platform/PlatformService.hpp"

namespace daridu {

struct TrashFailure {
    std::string description;  // the system's own description of what went wrong
};

class Trash : public PlatformService {
  public:
    // Moves the item (a folder goes whole) into the Trash. Returns its new path there.
    virtual std::variant<std::string, TrashFailure> recycle(const std::string& path) = 0;
};

}  // namespace daridu
