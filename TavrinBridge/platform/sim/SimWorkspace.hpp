#pragma once
// Running applications the test lists, and the activations the agent asked for.

#include <mutex>
#include <optional>
#include <vector>

#include "platform/Workspace.hpp"

namespace daridu::sim {

struct SimApplication {
    std::optional<std::string> name;
    std::int64_t processId = 0;
    bool regular = true;
    // How many activations it takes to come to the front; 0: it never does.
    int activationsToFront = 1;
};

class SimWorkspace final : public Workspace {
  public:
    struct ActivationCall {
        std::int64_t processId = 0;
        Activation options = Activation::Plain;
        bool operator==(const ActivationCall&) const = default;
    };

    // Replaces the running applications, in the workspace's order; none is active.
    void setApplications(std::vector<SimApplication> applications);

    std::vector<RunningApplication> runningApplications() override;
    void activate(std::int64_t processId, Activation options) override;
    bool isActive(std::int64_t processId) override;

    // The activations asked for so far, in order.
    std::vector<ActivationCall> activations() const;

  private:
    mutable std::mutex mutex_;
    std::vector<SimApplication> applications_;
    std::vector<int> activationCounts_;  // per application, by position
    std::optional<std::int64_t> active_;
    std::vector<ActivationCall> activations_;
};

}  // namespace daridu::sim
