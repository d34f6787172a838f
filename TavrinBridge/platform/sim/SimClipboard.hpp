#pragma once
// A clipboard holding text in memory, for systems whose clipboard is a service of its own
// (the simulated desktop reaches its clipboard through scripts unless its engine is off).

#include <atomic>
#include <mutex>

#include "platform/Clipboard.hpp"

namespace daridu::sim {

class SimClipboard final : public Clipboard {
  public:
    bool isAvailable() const override { return available; }
    Result<std::string> readText() override {
        std::lock_guard lock(mutex_);
        return text_;
    }
    Status writeText(std::string_view text) override {
        std::lock_guard lock(mutex_);
        text_ = text;
        return {};
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

    std::atomic<bool> available = true;

  private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace daridu::sim
