#pragma once
// The screen as the screenshot action sees it: one image of everything on the desktop, and the
// main screen's size in points with its backing scale.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/PlatformService.hpp"

namespace daridu {

// A captured desktop. Each pixel is one 32-bit value 0xAARRGGBB in native byte order, colour
// premultiplied by alpha; row y starts at pixels[y * stride]. The pixels are shared and never
// written, so a backend may hand out the same buffer to several captures.
struct ScreenImage {
    int width = 0;           // in pixels
    int height = 0;          // in pixels
    std::size_t stride = 0;  // pixels from one row to the next, at least `width`
    std::shared_ptr<const std::vector<std::uint32_t>> pixels;
};

struct ScreenGeometry {
    double widthPoints = 0;  // the main screen's frame (the first screen when none is main)
    double heightPoints = 0;
    double backingScale = 1;  // pixels per point
};

class ScreenCapture : public PlatformService {
  public:
    // All on-screen windows composited over the whole desktop, at full resolution; none when
    // the system gives no image (no permission, no display).
    virtual std::optional<ScreenImage> captureDesktop() = 0;
    virtual ScreenGeometry mainScreen() = 0;
};

// A system without screen capture.
class NoScreenCapture final : public ScreenCapture {
  public:
    bool isAvailable() const override { return false; }
    std::optional<ScreenImage> captureDesktop() override { return std::nullopt; }
    ScreenGeometry mainScreen() override { return {}; }
};

}  // namespace daridu
