#pragma once
// The one place where AppleScript runs and where its results become values. Two ways to run a
// script: timed, with the whole result converted (runAppleScriptAsync), or for its text with a
// ready failure message (runAppleScriptText).
//
// Scripts execute on a small pool of script workers. A script that never ends keeps its worker,
// so at most `maxWorkers` such scripts can be stuck at once; later scripts wait in line for a
// worker within their own time limit, and one whose requester stopped waiting before a worker
// was free is never started.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/DynamicValue.hpp"
#include "base/Result.hpp"
#include "core/Timings.hpp"
#include "core/WorkerPool.hpp"
#include "platform/ScriptEngine.hpp"

namespace daridu {

class ScriptRunner {
  public:
    static constexpr std::size_t kMaxWorkers = 8;

    // `stop` is the agent's: once requested, waiting callers return at once and scripts that
    // the engine can end are ended.
    ScriptRunner(std::shared_ptr<ScriptEngine> engine, Timings timings, std::stop_token stop = {},
                 std::size_t maxWorkers = kMaxWorkers);
    // Ends what can be ended and waits for the workers.
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Runs `source` on the calling thread until it ends and converts its whole result. Nothing
    // when the engine refuses the script, when it fails (logged as "AppleScript error: " and the
    // error dictionary) or when its result converts to nothing.
    std::optional<DynamicValue> runAppleScript(const std::string& source,
                                               std::stop_token stop = {});

    // runAppleScript on a script worker, under a time limit: nothing as well when `timeout`
    // passes first (logged as "AppleScript timed out after <whole seconds>s"); a late result is
    // dropped. Callers pass `timings.appleScriptTimeout`.
    std::optional<DynamicValue> runAppleScriptAsync(const std::string& source,
                                                    Timings::Duration timeout);

    // Runs `source` for its result's text (empty when it has none). Failures: "Failed to create
    // AppleScript" when the engine refuses the script; the engine's own error message, else
    // `fallbackMessage`, when it fails. Waits at most `timings.appleScriptTextTimeout` (the
    // request limit), then answers `fallbackMessage`.
    Result<std::string> runAppleScriptText(const std::string& source,
                                           std::string_view fallbackMessage);

    // False where the system has no script engine (every script then fails).
    bool engineAvailable() const { return engine_->isAvailable(); }

  private:
    // Runs `work` on a script worker and waits for its outcome until `limit` (none then).
    template <class T>
    std::optional<T> runOnWorker(std::function<T(std::stop_token)> work, Timings::Duration limit);

    std::shared_ptr<ScriptEngine> engine_;
    Timings timings_;
    std::stop_source stop_;
    std::stop_callback<std::function<void()>> agentStop_;
    WorkerPool workers_;  // last: joined first, after stop_ has ended what it can
};

// The result descriptor as a value: booleans, integers (through the 32-bit accessor), lists
// and records converted item by item (items that convert to nothing left out), everything else
// as its text; nothing for no descriptor or a descriptor without text.
std::optional<DynamicValue> parseAppleScriptResult(const std::optional<AppleEventDescriptor>& d);

// `text` for a double-quoted AppleScript string: each backslash doubled, then each double
// quote preceded by a backslash.
std::string escapeAppleScriptString(std::string_view text);

}  // namespace daridu
