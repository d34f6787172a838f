/*
 * Keeps the test's applications and, by position, how many activations each has received. Every
 * activate call is logged; an application becomes the active one once its count reaches
 * activationsToFront. All state sits behind one mutex.
 */
#include "platform/sim/SimWorkspace.hpp"

namespace daridu::sim {

void SimWorkspace::setApplications(std::vector<SimApplication> applications) {
    std::lock_guard lock(mutex_);
    applications_ = std::move(applications);
    activationCounts_.assign(applications_.size(), 0);
    active_.reset();
}

std::vector<RunningApplication> SimWorkspace::runningApplications() {
    std::lock_guard lock(mutex_);
    std::vector<RunningApplication> out;
    out.reserve(applications_.size());
    for (const auto& app : applications_) out.push_back({app.name, app.processId, app.regular});
    return out;
}

void SimWorkspace::activate(std::int64_t processId, Activation options) {
    std::lock_guard lock(mutex_);
    activations_.push_back({processId, options});
    for (std::size_t i = 0; i < applications_.size(); ++i) {
        if (applications_[i].processId != processId) continue;
        const int needed = applications_[i].activationsToFront;
        // With activationsToFront 2, the first activation only counts and the second makes the app
        // active. Only the first application with the matching id is counted; an unknown id is
        // logged and changes nothing.
        if (needed > 0 && ++activationCounts_[i] >= needed) active_ = processId;
        return;
    }
}

bool SimWorkspace::isActive(std::int64_t processId) {
    std::lock_guard lock(mutex_);
    return active_ == processId;
}

std::vector<SimWorkspace::ActivationCall> SimWorkspace::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

}  // namespace daridu::sim
