#pragma once
// From a captured desktop to the screenshot action's answer: scaled so that the longer side is
// at most 1920 pixels (pixman), encoded as JPEG (TurboJPEG) at quality 70, or 40 when the first
// encoding is over 2,000,000 bytes, and carried as Base64 (OpenSSL).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/Result.hpp"
#include "core/ActionTypes.hpp"
#include "platform/ScreenCapture.hpp"

namespace daridu::screenshot {

inline constexpr int kLongestSide = 1920;
inline constexpr std::size_t kLargestFirstEncoding = 2'000'000;
inline constexpr int kQuality = 70;
inline constexpr int kSmallerQuality = 40;

inline constexpr std::string_view kCaptureFailed =
    "Screenshot capture failed. Check Screen Recording permission for TavrinBridge in System "
    "Settings > Privacy & Security.";
inline constexpr std::string_view kEncodeFailed = "Failed to encode screenshot";
inline constexpr std::string_view kTooLarge = "Screenshot too large";
inline constexpr std::string_view kNote =
    "To click at a position visible in this image: multiply image x/y by "
    "(screen_width/image_width) and (screen_height/image_height) to get real screen coordinates "
    "for input.mouse_click.";

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The size the image is scaled to: both sides times min(1920 / longer side, 1), cut toward
// zero. Zero when the image has no area or is so narrow that a side scales below one pixel.
Size targetSize(int width, int height);

// A scaled image: 8 bits per sample, red, green, blue and alpha in each 32-bit pixel
// (0xAARRGGBB in native byte order), rows without padding.
struct Bitmap {
    Size size;
    std::vector<std::uint32_t> pixels;
};

// Draws `image` scaled to fill `size`. Each halving of a side is an exact 2x2 box average and a
// last bilinear step covers what is left (a factor below 2), so every source pixel counts.
Result<Bitmap> scaleImage(const ScreenImage& image, Size size);

// Baseline JPEG with 4:2:0 chroma at `quality` (1 to 100).
Result<std::vector<unsigned char>> encodeJpeg(const Bitmap& bitmap, int quality);

// Standard Base64 without line breaks.
std::string base64(std::span<const unsigned char> bytes);

using JpegEncoder =
    std::function<Result<std::vector<unsigned char>>(const Bitmap& bitmap, int quality)>;

// The action's answer for one captured image: with all nine keys when the first encoding fits,
// else only "base64", "size" and "format" of the smaller one. An image with no pixels to scale
// answers a failure that says so.
ActionResult answer(const ScreenImage& image, const ScreenGeometry& screen,
                    const JpegEncoder& encode = encodeJpeg);

}  // namespace daridu::screenshot
