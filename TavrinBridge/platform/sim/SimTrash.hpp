#pragma once
// A Trash that moves items into one folder of the test's choosing and records each move.
// Without a folder it refuses, as a system without a Trash would.

#include <mutex>
#include <string>
#include <vector>

#include "platform/Trash.hpp"

namespace daridu::sim {

class SimTrash final : public Trash {
  public:
    explicit SimTrash(std::string folder = {}) : folder_(std::move(folder)) {}

    bool isAvailable() const override { return !folder_.empty(); }
    Result<std::string> recycle(const TrashItem& item) override;

    // The original paths of the items moved so far, in order.
    std::vector<std::string> recycled() const;

  private:
    std::string folder_;
    mutable std::mutex mutex_;
    std::vector<std::string> recycled_;
};

}  // namespace daridu::sim
