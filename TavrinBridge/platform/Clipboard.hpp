#pragma once
// The system clipboard as text. Where the system has a script engine the clipboard actions run
// their own scripts instead; this service is what other systems offer.

#include <string>
#include <string_view>

#include "base/Result.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

class Clipboard : public PlatformService {
  public:
    // The clipboard's text; empty when it holds none.
    virtual Result<std::string> readText() = 0;
    virtual Status writeText(std::string_view text) = 0;
};

// A system whose clipboard the agent cannot reach (yet).
class NoClipboard final : public Clipboard {
  public:
    bool isAvailable() const override { return false; }
    Result<std::string> readText() override { return Error{"No clipboard service"}; }
    Status writeText(std::string_view) override { return Error{"No clipboard service"}; }
};

}  // namespace daridu
