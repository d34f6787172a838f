/*
 * Each created script holds a shared pointer to the engine and executes through run(). run() waits
 * while the engine is held, then uses the oldest queued answer, else the responder's reply, else
 * an empty execution, and counts the execution as finished. create records a source only when the
 * engine is available and not refusing.
 */
#include "platform/sim/SimScriptEngine.hpp"

namespace daridu::sim {

class SimScript final : public Script {
  public:
    SimScript(std::shared_ptr<SimScriptEngine> engine, std::string source)
        : engine_(std::move(engine)), source_(std::move(source)) {}
    ScriptExecution execute(std::stop_token stop) override { return engine_->run(source_, stop); }

  private:
    std::shared_ptr<SimScriptEngine> engine_;
    std::string source_;
};

std::unique_ptr<Script> SimScriptEngine::create(const std::string& source) {
    // A refused script leaves no source recorded.
    if (!available || refuseCreate) return nullptr;
    std::lock_guard lock(mutex_);
    sources_.push_back(source);
    return std::make_unique<SimScript>(shared_from_this(), source);
}

void SimScriptEngine::answer(ScriptExecution execution) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(execution));
}

void SimScriptEngine::respondWith(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void SimScriptEngine::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void SimScriptEngine::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

std::vector<std::string> SimScriptEngine::sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
}

int SimScriptEngine::finishedCount() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

ScriptExecution SimScriptEngine::run(const std::string& source, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // A stop request ends the wait early; the execution still takes an answer and counts as
    // finished.
    released_.wait(lock, stop, [&] { return !held_; });
    ScriptExecution execution;
    if (!answers_.empty()) {
        execution = std::move(answers_.front());
        answers_.pop_front();
    } else if (responder_) {
        // The responder is copied and the lock dropped while it runs, so it may call answer() or
        // sources() without deadlocking.
        const auto responder = responder_;
        lock.unlock();
        execution = responder(source);
        lock.lock();
    }
    ++finished_;
    return execution;
}

}  // namespace daridu::sim
