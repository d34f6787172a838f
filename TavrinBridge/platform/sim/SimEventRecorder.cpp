#include "platform/sim/SimEventRecorder.hpp"

namespace daridu::sim {

Status SimEventRecorder::post(const InputEvent& event, EventTap tap) {
    // Checked first, so refused events are never recorded.
    if (refuse) return Error{"The event could not be created"};
    // The time is read before taking mutex_, so the recorder never holds its own lock while the
    // clock takes its lock.
    const auto at = clock_->now();
    std::lock_guard lock(mutex_);
    posted_.push_back({event, tap, at});
    return {};
}

std::vector<PostedEvent> SimEventRecorder::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::vector<InputEvent> SimEventRecorder::events() const {
    std::lock_guard lock(mutex_);
    std::vector<InputEvent> out;
    out.reserve(posted_.size());
    for (const auto& p : posted_) out.push_back(p.event);
    return out;
}

}  // namespace daridu::sim
