#pragma once
// The whole X screen (every monitor) as one image: through a MIT-SHM segment when the server
// shares memory with the agent, else with a plain GetImage. X11 has no points, so the main
// screen reported to the screenshot action is that same captured area at scale 1: a position
// in the scaled image, multiplied back by the note's ratio, is the pixel the input actions hit.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ScreenCapture.hpp"
#include "platform/linux/x11/XcbConnection.hpp"

namespace daridu::x11 {

class ShmSegment;

class X11ScreenCapture final : public ScreenCapture {
  public:
    enum class Method { Automatic, GetImageOnly };

    explicit X11ScreenCapture(std::shared_ptr<XcbConnection> connection,
                              Method method = Method::Automatic);
    ~X11ScreenCapture() override;

    bool isAvailable() const override { return true; }
    std::optional<ScreenImage> captureDesktop() override;
    ScreenGeometry mainScreen() override;

    // Whether the last capture went through shared memory.
    bool usedSharedMemory() const;

  private:
    struct Area {
        int width = 0;
        int height = 0;
    };
    std::optional<Area> screenArea() const;
    std::optional<ScreenImage> captureShared(Area area);
    std::optional<ScreenImage> captureCopied(Area area);
    std::shared_ptr<std::vector<std::uint32_t>> buffer(Area area);

    std::shared_ptr<XcbConnection> connection_;
    bool shmUsable_ = false;
    mutable std::mutex mutex_;  // one capture at a time owns the segment
    std::unique_ptr<ShmSegment> segment_;
    bool lastShared_ = false;
    std::shared_ptr<std::vector<std::uint32_t>> buffer_;  // the last capture's pixels
};

}  // namespace daridu::x11
