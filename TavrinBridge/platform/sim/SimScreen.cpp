/*
 * Serves a test-controlled screen image and geometry under one mutex, so captures from agent
 * threads and updates from the test never interleave. showDesktop builds a patterned image and its
 * geometry together; setImage and setGeometry replace either part alone. Every capture is counted,
 * including those that return no image.
 */
#include "platform/sim/SimScreen.hpp"

namespace daridu::sim {

std::optional<ScreenImage> SimScreen::captureDesktop() {
    std::lock_guard lock(mutex_);
    ++captures_;
    return image_;
}

ScreenGeometry SimScreen::mainScreen() {
    std::lock_guard lock(mutex_);
    return geometry_;
}

void SimScreen::showDesktop(int width, int height, double scale) {
    // Any negative size becomes an empty 0 x 0 image; the loops then do nothing.
    if (width < 0 || height < 0) width = height = 0;
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(width) *
                                                               static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises across each row and green down each column, e.g. width 200 and x 100 give
            // r = 100 * 255 / 200 = 127.
            const std::uint32_t r = static_cast<std::uint32_t>(x * 255 / width);
            const std::uint32_t g = static_cast<std::uint32_t>(y * 255 / height);
            // Window-like blocks with hard edges over the gradient.
            const bool block = ((x / 97) + (y / 61)) % 5 == 0;
            const std::uint32_t b = block ? 255u - r : static_cast<std::uint32_t>((x ^ y) & 0x3f);
            (*pixels)[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    // The pixels are built before locking, so the lock covers only the swap of image and geometry.
    std::lock_guard lock(mutex_);
    image_ = ScreenImage{width, height, static_cast<std::size_t>(width), std::move(pixels)};
    // Geometry is in points: 2880 x 1800 at scale 2 gives 1440 x 900.
    geometry_ = {width / scale, height / scale, scale};
}

void SimScreen::setImage(std::optional<ScreenImage> image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
}

void SimScreen::setGeometry(ScreenGeometry geometry) {
    std::lock_guard lock(mutex_);
    geometry_ = geometry;
}

int SimScreen::captureCount() const {
    std::lock_guard lock(mutex_);
    return captures_;
}

}  // namespace daridu::sim
