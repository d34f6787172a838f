#pragma once
// Keeps every event the agent posts, with its tap and the time on the desktop's clock, so that
// tests assert on the sequence and its pacing.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/EventPoster.hpp"

namespace daridu::sim {

struct PostedEvent {
    InputEvent event;
    EventTap tap = EventTap::Hid;
    Clock::TimePoint at{};
    bool operator==(const PostedEvent&) const = default;
};

class SimEventRecorder final : public EventPoster {
  public:
    explicit SimEventRecorder(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

    Status post(const InputEvent& event, EventTap tap) override;

    // The events posted so far, in order.
    std::vector<PostedEvent> posted() const;
    // The events alone, without tap and time.
    std::vector<InputEvent> events() const;

    // Refuses to create events, as a system that denies synthetic input does.
    std::atomic<bool> refuse = false;

  private:
    const std::shared_ptr<const Clock> clock_;
    mutable std::mutex mutex_;
    std::vector<PostedEvent> posted_;
};

}  // namespace daridu::sim
