#pragma once
// The system's AppleScript engine: a script object is created from source text and executed;
// execution gives a result descriptor or an error dictionary. A system without one refuses to
// create scripts, which the script runner turns into its own failure messages.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "base/DynamicValue.hpp"
#include "platform/AppleEventDescriptor.hpp"
#include "platform/PlatformService.hpp"

namespace daridu {

// What one execution gave: the error dictionary when it failed (of it the runner reads
// "NSAppleScriptErrorMessage"), else the result descriptor, which may be absent.
struct ScriptExecution {
    std::optional<DynamicMap> error;
    std::optional<AppleEventDescriptor> result;
};

class Script {
  public:
    virtual ~Script() = default;
    // Runs the script on the calling thread until it ends. A backend able to end a script early
    // does so once `stop` is requested (the agent is ending); others let it run on.
    virtual ScriptExecution execute(std::stop_token stop) = 0;
};

class ScriptEngine : public PlatformService {
  public:
    // A new script object for `source`, or none when the engine refuses it.
    virtual std::unique_ptr<Script> create(const std::string& source) = 0;
};

// A system without an AppleScript engine: every script is refused.
class NoScriptEngine final : public ScriptEngine {
  public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<Script> create(const std::string&) override { return nullptr; }
};

}  // namespace daridu
