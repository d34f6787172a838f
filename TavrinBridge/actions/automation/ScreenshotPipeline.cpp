#include "actions/automation/ScreenshotPipeline.hpp"

#include <openssl/evp.h>
#include <pixman.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <memory>

namespace daridu::screenshot {
namespace {

// pixman keeps coordinates in 16.16 fixed point and row strides in an int.
constexpr int kLargestSide = 32767;

struct PixmanImageUnref {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanImageUnref>;

struct TurboJpegDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct TurboJpegFree {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// A view of 0xAARRGGBB pixels that pixman reads (never writes).
struct PixelView {
    const std::uint32_t* pixels = nullptr;
    Size size;
    std::size_t stride = 0;
};

PixmanImage wrap(const PixelView& view) {
    // pixman takes a writable pointer for every image; as a composite source it only reads.
    return PixmanImage(pixman_image_create_bits(PIXMAN_a8r8g8b8, view.size.width, view.size.height,
                                                const_cast<std::uint32_t*>(view.pixels),
                                                static_cast<int>(view.stride * 4)));
}

// Draws `from` into `to`, scaled to fill it with `filter`.
bool draw(const PixelView& from, Bitmap& to, pixman_filter_t filter) {
    PixmanImage source = wrap(from);
    PixmanImage target(pixman_image_create_bits(PIXMAN_a8r8g8b8, to.size.width, to.size.height,
                                                to.pixels.data(), to.size.width * 4));
    if (!source || !target) return false;
    if (from.size != to.size) {
        pixman_transform_t transform;
        pixman_transform_init_scale(
            &transform,
            pixman_double_to_fixed(static_cast<double>(from.size.width) / to.size.width),
            pixman_double_to_fixed(static_cast<double>(from.size.height) / to.size.height));
        if (!pixman_image_set_transform(source.get(), &transform)) return false;
        pixman_image_set_filter(source.get(), filter, nullptr, 0);
        pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
    }
    pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, target.get(), 0, 0, 0, 0, 0, 0,
                             to.size.width, to.size.height);
    return true;
}

Result<Bitmap> makeBitmap(Size size) {
    Bitmap bitmap;
    bitmap.size = size;
    try {
        bitmap.pixels.resize(static_cast<std::size_t>(size.width) *
                             static_cast<std::size_t>(size.height));
    } catch (const std::bad_alloc&) {
        return Error{"Not enough memory for a " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + " bitmap"};
    }
    return bitmap;
}

// The pixel layout TurboJPEG reads for 0xAARRGGBB values in this machine's byte order.
constexpr int kTurboJpegFormat = std::endian::native == std::endian::little ? TJPF_BGRA : TJPF_ARGB;

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels";
}

// A screen size in points as the answer gives it: cut toward zero.
std::int64_t wholePoints(double points) {
    if (!std::isfinite(points) || std::fabs(points) > 1e15) return 0;
    return static_cast<std::int64_t>(points);
}

}  // namespace

Size targetSize(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const double factor =
        std::min(static_cast<double>(kLongestSide) / std::max(width, height), 1.0);
    return {static_cast<int>(width * factor), static_cast<int>(height * factor)};
}

Result<Bitmap> scaleImage(const ScreenImage& image, Size size) {
    if (size.width <= 0 || size.height <= 0 || image.width <= 0 || image.height <= 0)
        return Error{"Nothing to scale"};
    if (image.width > kLargestSide || image.height > kLargestSide ||
        image.stride > static_cast<std::size_t>(INT_MAX / 4))
        return Error{"Image too large to scale (" + sizeText(image.width, image.height) + ")"};
    PixelView current{image.pixels->data(), {image.width, image.height}, image.stride};

    // Halve while the target is at most half as large: every 2x2 block of the source becomes
    // one pixel, sampled by the bilinear filter exactly between the four pixel centres.
    Bitmap halved;
    while (current.size.width / 2 >= size.width && current.size.height / 2 >= size.height) {
        auto next = makeBitmap({current.size.width / 2, current.size.height / 2});
        if (!next) return next.error();
        if (!draw(current, *next, PIXMAN_FILTER_BILINEAR))
            return Error{"Could not scale the image"};
        halved = std::move(*next);
        current = {halved.pixels.data(), halved.size, static_cast<std::size_t>(halved.size.width)};
    }
    if (current.size == size && !halved.pixels.empty()) return halved;
    auto scaled = makeBitmap(size);
    if (!scaled) return scaled.error();
    if (!draw(current, *scaled, PIXMAN_FILTER_BILINEAR)) return Error{"Could not scale the image"};
    return scaled;
}

Result<std::vector<unsigned char>> encodeJpeg(const Bitmap& bitmap, int quality) {
    std::unique_ptr<void, TurboJpegDestroy> handle(tjInitCompress());
    if (!handle) return Error{"Could not start the JPEG encoder"};
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int failed =
        tjCompress2(handle.get(), reinterpret_cast<const unsigned char*>(bitmap.pixels.data()),
                    bitmap.size.width, bitmap.size.width * 4, bitmap.size.height, kTurboJpegFormat,
                    &out, &outSize, TJSAMP_420, quality, TJFLAG_FASTDCT);
    std::unique_ptr<unsigned char, TurboJpegFree> owned(out);
    if (failed != 0) return Error{tjGetErrorStr2(handle.get())};
    return std::vector<unsigned char>(out, out + outSize);
}

std::string base64(std::span<const unsigned char> bytes) {
    // EVP_EncodeBlock takes an int length; whole groups of three bytes keep pieces joinable.
    constexpr std::size_t kPiece = 3 * 65536;
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4 + 1);
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        const std::size_t start = text.size();
        text.resize(start + (n + 2) / 3 * 4 + 1);  // EVP_EncodeBlock adds a terminating NUL
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + start),
                                           bytes.data() + at, static_cast<int>(n));
        text.resize(start + static_cast<std::size_t>(length));
    }
    return text;
}

ActionResult answer(const ScreenImage& image, const ScreenGeometry& screen,
                    const JpegEncoder& encode) {
    const bool holdsItsPixels =
        image.pixels && image.width >= 0 && image.height >= 0 &&
        image.stride >= static_cast<std::size_t>(image.width) &&
        image.stride <= static_cast<std::size_t>(INT_MAX) &&
        (image.height == 0 ||
         image.pixels->size() >= image.stride * static_cast<std::size_t>(image.height - 1) +
                                     static_cast<std::size_t>(image.width));
    if (!holdsItsPixels) return errorResult(std::string(kCaptureFailed));
    const Size target = targetSize(image.width, image.height);
    if (target.width == 0 || target.height == 0)
        return errorResult("Screenshot capture too small to encode (" +
                           sizeText(image.width, image.height) + ")");
    if (image.width > kLargestSide || image.height > kLargestSide)
        return errorResult("Screenshot capture too large to scale (" +
                           sizeText(image.width, image.height) + ")");

    auto bitmap = scaleImage(image, target);
    if (!bitmap) return errorResult(std::string(kEncodeFailed));
    auto jpeg = encode(*bitmap, kQuality);
    if (!jpeg) return errorResult(std::string(kEncodeFailed));
    if (jpeg->size() <= kLargestFirstEncoding) {
        return DynamicMap{
            {"base64", base64(*jpeg)},
            {"size", static_cast<std::int64_t>(jpeg->size())},
            {"format", "jpeg"},
            {"screen_width", wholePoints(screen.widthPoints)},
            {"screen_height", wholePoints(screen.heightPoints)},
            {"image_width", target.width},
            {"image_height", target.height},
            {"backing_scale", screen.backingScale},
            {"note", kNote},
        };
    }
    auto smaller = encode(*bitmap, kSmallerQuality);
    if (!smaller) return errorResult(std::string(kTooLarge));
    return DynamicMap{{"base64", base64(*smaller)},
                      {"size", static_cast<std::int64_t>(smaller->size())},
                      {"format", "jpeg"}};
}

}  // namespace daridu::screenshot
