#include "platform/linux/x11/X11ScreenCapture.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <turbojpeg.h>

#include <cmath>

#include "actions/automation/ScreenshotPipeline.hpp"
#include "platform/linux/x11/X11EventPoster.hpp"
#include "x11/RecordingWindow.hpp"
#include "x11/X11Fixture.hpp"

namespace daridu::test {
namespace {

using x11::X11ScreenCapture;
using x11::XcbConnection;

constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kGreen = 0x00ff00;
constexpr std::uint32_t kBlue = 0x0000ff;

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::uint32_t at(int x, int y) const {
        const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    }
};

Decoded decodeAnswer(const ActionResult& result) {
    const auto* base64 = result.asMap()->find("base64")->asString();
    std::vector<unsigned char> jpeg(base64->size() / 4 * 3 + 3);
    const int length =
        EVP_DecodeBlock(jpeg.data(), reinterpret_cast<const unsigned char*>(base64->data()),
                        static_cast<int>(base64->size()));
    // EVP_DecodeBlock counts the padding as zero bytes; the decoder stops at the end marker.
    jpeg.resize(static_cast<std::size_t>(std::max(length, 0)));
    Decoded out;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    EXPECT_EQ(tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                                  &out.width, &out.height, &subsampling, &colourspace),
              0);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    EXPECT_EQ(tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                            out.rgb.data(), out.width, 0, out.height, TJPF_RGB, 0),
              0);
    tjDestroy(handle);
    return out;
}

bool near(std::uint32_t got, std::uint32_t want, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((got >> shift) & 0xff) -
                     static_cast<int>((want >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

std::int64_t integer(const ActionResult& result, std::string_view key) {
    return result.asMap()->find(key)->asInteger().value_or(-1);
}

struct ScreenCase {
    int width, height, depth;
    int imageWidth, imageHeight;
};

class X11ScreenshotTest : public ::testing::TestWithParam<ScreenCase> {};

// Three windows of known colours on a black screen, captured through shared memory and
// through GetImage, then through the whole screenshot answer.
TEST_P(X11ScreenshotTest, CapturesTheWholeScreenInItsOwnPixels) {
    const auto& c = GetParam();
    auto server = PrivateXServer::start(c.width, c.height, c.depth);
    ASSERT_TRUE(server);
    RecordingWindow red(server->display(), {.x = 0, .y = 0, .width = 300, .height = 200});
    RecordingWindow green(server->display(),
                          {.x = c.width - 400, .y = c.height - 300, .width = 400, .height = 300});
    RecordingWindow blue(server->display(), {.x = 500, .y = 300, .width = 200, .height = 200});
    red.fill(kRed);
    green.fill(kGreen);
    blue.fill(kBlue);

    auto connection = XcbConnection::open(server->display());
    ASSERT_TRUE(connection.ok());
    X11ScreenCapture shared(*connection);
    X11ScreenCapture copied(*connection, X11ScreenCapture::Method::GetImageOnly);
    const auto viaShm = shared.captureDesktop();
    const auto viaCopy = copied.captureDesktop();
    ASSERT_TRUE(viaShm && viaCopy);
    EXPECT_TRUE(shared.usedSharedMemory());
    EXPECT_FALSE(copied.usedSharedMemory());
    for (const auto* image : {&*viaShm, &*viaCopy}) {
        ASSERT_EQ(image->width, c.width);
        ASSERT_EQ(image->height, c.height);
        const auto pixel = [&](int x, int y) {
            return (*image->pixels)[static_cast<std::size_t>(y) * image->stride + x];
        };
        EXPECT_EQ(pixel(10, 10), 0xff000000u | kRed);
        EXPECT_EQ(pixel(299, 199), 0xff000000u | kRed);
        EXPECT_EQ(pixel(c.width - 1, c.height - 1), 0xff000000u | kGreen);
        EXPECT_EQ(pixel(600, 400), 0xff000000u | kBlue);
        EXPECT_EQ(pixel(400, 100), 0xff000000u);  // the black root
    }
    EXPECT_EQ(*viaShm->pixels, *viaCopy->pixels);

    const auto geometry = shared.mainScreen();
    EXPECT_EQ(geometry.widthPoints, c.width);
    EXPECT_EQ(geometry.heightPoints, c.height);
    EXPECT_EQ(geometry.backingScale, 1.0);

    const auto answer = screenshot::answer(*viaShm, geometry);
    ASSERT_FALSE(isFailure(answer));
    EXPECT_EQ(integer(answer, "screen_width"), c.width);
    EXPECT_EQ(integer(answer, "screen_height"), c.height);
    EXPECT_EQ(integer(answer, "image_width"), c.imageWidth);
    EXPECT_EQ(integer(answer, "image_height"), c.imageHeight);
    const auto decoded = decodeAnswer(answer);
    ASSERT_EQ(decoded.width, c.imageWidth);
    ASSERT_EQ(decoded.height, c.imageHeight);
    // The blue window's centre, found in the image and taken back by the note's ratio, is the
    // blue window's centre on the screen.
    const double ratioX = static_cast<double>(c.width) / c.imageWidth;
    const double ratioY = static_cast<double>(c.height) / c.imageHeight;
    const int imageX = static_cast<int>(600 / ratioX);
    const int imageY = static_cast<int>(400 / ratioY);
    EXPECT_TRUE(near(decoded.at(imageX, imageY), kBlue, 40))
        << std::hex << decoded.at(imageX, imageY);
    EXPECT_TRUE(near(decoded.at(5, 5), kRed, 40));
    EXPECT_TRUE(near(decoded.at(c.imageWidth - 5, c.imageHeight - 5), kGreen, 40));
    EXPECT_NEAR(imageX * ratioX, 600, ratioX);
    EXPECT_NEAR(imageY * ratioY, 400, ratioY);
}

INSTANTIATE_TEST_SUITE_P(Screens, X11ScreenshotTest,
                         ::testing::Values(ScreenCase{2560, 1600, 24, 1920, 1200},
                                           ScreenCase{1280, 800, 24, 1280, 800},
                                           ScreenCase{1280, 800, 16, 1280, 800},
                                           ScreenCase{1920, 1080, 24, 1920, 1080}));

// A click computed from a scaled screenshot with the note's ratio lands on that pixel.
TEST(X11ScreenshotClickTest, AClickAtTheScaledPointHitsTheWindowThere) {
    auto server = PrivateXServer::start(2560, 1600, 24);
    ASSERT_TRUE(server);
    RecordingWindow target(server->display(), {.x = 1700, .y = 1100, .width = 40, .height = 40});
    target.fill(kBlue);
    auto connection = XcbConnection::open(server->display());
    ASSERT_TRUE(connection.ok());
    X11ScreenCapture capture(*connection);
    const auto image = capture.captureDesktop();
    ASSERT_TRUE(image);
    const auto answer = screenshot::answer(*image, capture.mainScreen());
    const auto decoded = decodeAnswer(answer);
    // The blue square as the assistant would find it: the mean of its pixels in the image.
    double sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x)
            if (near(decoded.at(x, y), kBlue, 60)) sumX += x, sumY += y, ++count;
    ASSERT_GT(count, 0);
    const double x =
        sumX / count * integer(answer, "screen_width") / integer(answer, "image_width");
    const double y =
        sumY / count * integer(answer, "screen_height") / integer(answer, "image_height");
    auto poster = x11::X11EventPoster::make(*connection, {});
    ASSERT_TRUE(poster.ok());
    ASSERT_TRUE((*poster)->post(MouseEvent{MouseEventType::LeftDown, x, y}, EventTap::Hid).ok());
    ASSERT_TRUE((*poster)->post(MouseEvent{MouseEventType::LeftUp, x, y}, EventTap::Hid).ok());
    ASSERT_TRUE(target.waitFor(
        [](const auto&, const auto&, const auto& buttons) { return buttons.size() >= 2; }));
    const auto press = target.buttons().front();
    EXPECT_GE(press.rootX, 1700);
    EXPECT_LT(press.rootX, 1740);
    EXPECT_GE(press.rootY, 1100);
    EXPECT_LT(press.rootY, 1140);
}

}  // namespace
}  // namespace daridu::test
