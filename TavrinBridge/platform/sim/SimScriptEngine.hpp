#pragma once
// A scripted AppleScript engine: it records the source of every script it creates and answers
// each execution with the next scripted answer (a descriptor tree or an error dictionary).
// Holding it makes scripts run until released, for time-limit tests without real long waits.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ScriptEngine.hpp"

namespace daridu::sim {

// Always owned by a shared_ptr: each script it creates keeps it alive.
class SimScriptEngine final : public ScriptEngine,
                              public std::enable_shared_from_this<SimScriptEngine> {
  public:
    using Responder = std::function<ScriptExecution(const std::string& source)>;

    bool isAvailable() const override { return available; }
    std::unique_ptr<Script> create(const std::string& source) override;

    // Answers the next execution that has no earlier answer waiting.
    void answer(ScriptExecution execution);
    void answer(AppleEventDescriptor result) { answer(ScriptExecution{{}, std::move(result)}); }
    // Answers executions when no queued answer is left; without one they succeed with no result.
    void respondWith(Responder responder);

    // While held, executing scripts wait (until released, or until the agent stops them).
    void hold();
    void release();

    // The sources of the scripts created so far, in order.
    std::vector<std::string> sources() const;
    // Executions that have ended.
    int finishedCount() const;

    std::atomic<bool> available = true;      // false: a system without an engine
    std::atomic<bool> refuseCreate = false;  // the engine refuses to create any script

  private:
    friend class SimScript;
    ScriptExecution run(const std::string& source, std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    bool held_ = false;
    std::deque<ScriptExecution> answers_;
    Responder responder_;
    std::vector<std::string> sources_;
    int finished_ = 0;
};

}  // namespace daridu::sim
