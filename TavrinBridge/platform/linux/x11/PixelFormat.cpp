/*
 * Reads the root visual's channel masks and the server's bits per pixel and byte order into a
 * PixelFormat, then converts image rows to opaque 0xAARRGGBB pixels. convertRow copies 32-bit xRGB
 * in native byte order directly. Any other layout is assembled byte by byte in the server's order,
 * and each masked channel is then scaled to eight bits.
 */
#include "platform/linux/x11/PixelFormat.hpp"

#include <bit>
#include <cstring>

namespace daridu::x11 {
namespace {

// One channel's value scaled to eight bits.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const std::uint32_t value = (pixel & mask) >> shift;
    // A wider channel keeps its top eight bits; for example, a 10-bit value of 1023 becomes 1023
    // >> 2 = 255.
    if (bits >= 8) return value >> (bits - 8);
    // Repeats the high bits into the low ones, so full intensity stays 255.
    std::uint32_t wide = value << (8 - bits);
    // For a 5-bit value of 31: 31 << 3 = 248, then 248 | 248 >> 5 = 255; for a 6-bit value of 63:
    // 252 | 252 >> 6 = 255.
    for (int filled = bits; filled < 8; filled += bits) wide |= wide >> bits;
    return wide & 0xff;
}

const xcb_visualtype_t* rootVisual(const xcb_screen_t& screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem;
         xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen.root_visual) return visuals.data;
    return nullptr;
}

}  // namespace

std::optional<PixelFormat> PixelFormat::ofRoot(xcb_connection_t* connection,
                                               const xcb_screen_t& screen) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = rootVisual(screen);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || screen.root_depth < 15)
        return std::nullopt;
    PixelFormat format;
    format.redMask = visual->red_mask;
    format.greenMask = visual->green_mask;
    format.blueMask = visual->blue_mask;
    format.bitsPerPixel = 0;
    // The last pixmap format listed for the root depth wins; when none is listed, bitsPerPixel
    // stays 0 and the check below rejects it.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats))
        if (formats.data->depth == screen.root_depth)
            format.bitsPerPixel = formats.data->bits_per_pixel;
    if (format.bitsPerPixel != 16 && format.bitsPerPixel != 24 && format.bitsPerPixel != 32)
        return std::nullopt;
    const bool serverLittle = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // For example, an MSB-first server read on a little-endian host gives swapBytes true.
    format.swapBytes = serverLittle != (std::endian::native == std::endian::little);
    return format;
}

std::size_t PixelFormat::bytesPerLine(int width) const {
    // Z-pixmap rows are padded to 32 bits on every server this reads.
    const std::size_t bits = static_cast<std::size_t>(width) * bitsPerPixel;
    // Rounds up to whole 32-bit units: a width of 3 at 24 bits is 72 bits, padded to 96, which is
    // 12 bytes.
    return (bits + 31) / 32 * 4;
}

void PixelFormat::convertRow(const std::uint8_t* row, int width, std::uint32_t* out) const {
    const bool plainRgb = redMask == 0xff0000 && greenMask == 0xff00 && blueMask == 0xff;
    if (bitsPerPixel == 32 && plainRgb && !swapBytes) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, 4);
            // The unused top byte is ignored and alpha is forced to 0xff.
            out[x] = pixel | 0xff000000u;
        }
        return;
    }
    const int bytes = bitsPerPixel / 8;
    // little is true when the row's bytes hold each pixel least significant first, which is the
    // server's byte order.
    const bool little = (std::endian::native == std::endian::little) != swapBytes;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * bytes;
        std::uint32_t pixel = 0;
        for (int b = 0; b < bytes; ++b)
            pixel |= static_cast<std::uint32_t>(p[little ? b : bytes - 1 - b]) << (8 * b);
        out[x] = 0xff000000u | channel(pixel, redMask) << 16 | channel(pixel, greenMask) << 8 |
                 channel(pixel, blueMask);
    }
}

}  // namespace daridu::x11
