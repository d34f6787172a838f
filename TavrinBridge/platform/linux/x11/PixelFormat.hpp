#pragma once
// Converting the rows of an X image in the screen's visual (16-bit 565, 24/32-bit RGB, any
// channel masks) to 0xAARRGGBB pixels.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace daridu::x11 {

struct PixelFormat {
    int bitsPerPixel = 32;
    bool swapBytes = false;  // the server's byte order differs from ours
    std::uint32_t redMask = 0xff0000;
    std::uint32_t greenMask = 0xff00;
    std::uint32_t blueMask = 0xff;

    // The format of the root window's images; none for depths this code does not read (below
    // 15 bits, or colour maps instead of true colour).
    static std::optional<PixelFormat> ofRoot(xcb_connection_t* connection,
                                             const xcb_screen_t& screen);

    // The bytes of one image row of `bytesPerLine`.
    std::size_t bytesPerLine(int width) const;

    // Converts `width` pixels of a row starting at `row` into `out`.
    void convertRow(const std::uint8_t* row, int width, std::uint32_t* out) const;
};

}  // namespace daridu::x11
