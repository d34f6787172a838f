#pragma once
// A screen of any size: the test sets the captured image (or none) and the main screen's
// geometry.

#include <mutex>

#include "platform/ScreenCapture.hpp"

namespace daridu::sim {

class SimScreen final : public ScreenCapture {
  public:
    std::optional<ScreenImage> captureDesktop() override;
    ScreenGeometry mainScreen() override;

    // A desktop of `width` x `height` pixels filled with a pattern (gradients and edges, so
    // that scaling and encoding do real work); the geometry becomes that size at `scale`.
    void showDesktop(int width, int height, double scale = 1);
    // The next captures give exactly this image (none: capture fails).
    void setImage(std::optional<ScreenImage> image);
    void setGeometry(ScreenGeometry geometry);

    int captureCount() const;

  private:
    mutable std::mutex mutex_;
    std::optional<ScreenImage> image_;
    ScreenGeometry geometry_;
    int captures_ = 0;
};

}  // namespace daridu::sim
