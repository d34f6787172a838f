/*
 * Runs the screenshot action end to end on a simulated screen and checks its helpers: the target
 * size table, capture checks, the two-quality encoding branch, the scaling filter and base64. The
 * local helpers jpegFrameSize and decodeBase64 read back what the action produced, so the tests
 * compare the real JPEG frame and bytes, not only the keys it reports. Each test builds its own
 * SystemOn. Some tests swap in a stub JPEG encoder through setJpegEncoder to choose the encoded
 * size or make encoding fail.
 */
#include <gtest/gtest.h>

#include "actions/automation/ScreenshotPipeline.hpp"
#include "actions/automation/SystemFixture.hpp"

namespace daridu::test {
namespace {

using screenshot::Size;

// The frame size a JPEG declares in its start-of-frame segment.
std::optional<Size> jpegFrameSize(const std::string& bytes) {
    // A JPEG must open with the start-of-image marker FF D8; anything shorter than four bytes or
    // without it has no frame size.
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xff ||
        static_cast<unsigned char>(bytes[1]) != 0xd8)
        return std::nullopt;
    std::size_t at = 2;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Walks the segments from offset 2. Each one is FF, a marker byte and a two-byte big-endian
    // length that counts itself but not the marker, so the next segment starts at at + 2 + length.
    // The at + 9 bound keeps reads up to at + 8 in range, and a byte other than FF ends the walk
    // with nullopt.
    while (at + 9 < bytes.size() && byte(at) == 0xff) {
        const int marker = byte(at + 1);
        const std::size_t length = static_cast<std::size_t>(byte(at + 2) << 8 | byte(at + 3));
        // Markers C0 to C2 are start-of-frame segments: after the precision byte at at+4 come the
        // height (at+5, at+6) and then the width (at+7, at+8), so Size is built width first.
        if (marker >= 0xc0 && marker <= 0xc2)
            return Size{byte(at + 7) << 8 | byte(at + 8), byte(at + 5) << 8 | byte(at + 6)};
        at += 2 + length;
    }
    return std::nullopt;
}

// Each character adds six bits to value, and a byte is emitted as soon as eight are pending. Older
// bits shift out of the unsigned value harmlessly because only the low bits are read. The first
// '=' ends decoding, so padding adds nothing.
std::string decodeBase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') break;
        value = (value << 6) | static_cast<unsigned>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((value >> bits) & 0xff));
        }
    }
    return out;
}

// Gives the string under key, or a shared empty string when the result is not a map, lacks the key
// or holds a non-string; returning a static keeps the reference valid after the call.
const std::string& text(const ActionResult& result, std::string_view key) {
    static const std::string none;
    const auto* v = result.asMap() ? result.asMap()->find(key) : nullptr;
    return v && v->asString() ? *v->asString() : none;
}

// width and height are the physical pixels shown at backing scale 2; image is the JPEG size the
// action must produce.
struct SizeCase {
    int width, height;
    Size image;
};

class ScreenshotSizes : public ::testing::TestWithParam<SizeCase> {};

// The whole action on a simulated screen: the real scaling and encoding, and every key.
TEST_P(ScreenshotSizes, TheLongerSideIsAtMost1920) {
    const auto& c = GetParam();
    SystemOn system;
    // Backing scale 2 makes the reported screen size half the pixel size, e.g. 5120x2880 reports
    // 2560x1440.
    system.desktop.screen->showDesktop(c.width, c.height, 2);
    const auto result = system->screenshot({});
    ASSERT_TRUE(result.isMap()) << c.width << "x" << c.height;
    const auto& map = *result.asMap();
    // The streamed message is built only when the assertion fails, so find("error") is
    // dereferenced only when the key exists.
    ASSERT_FALSE(map.contains("error")) << *map.find("error")->asString();
    const std::string jpeg = decodeBase64(text(result, "base64"));
    // Checks the size written inside the JPEG itself, not just the keys that claim it.
    EXPECT_EQ(jpegFrameSize(jpeg), c.image);
    EXPECT_EQ(*map.find("size"), DynamicValue(static_cast<std::int64_t>(jpeg.size())));
    EXPECT_EQ(*map.find("format"), DynamicValue("jpeg"));
    EXPECT_EQ(*map.find("image_width"), DynamicValue(c.image.width));
    EXPECT_EQ(*map.find("image_height"), DynamicValue(c.image.height));
    EXPECT_EQ(*map.find("screen_width"), DynamicValue(std::int64_t{c.width / 2}));
    EXPECT_EQ(*map.find("screen_height"), DynamicValue(std::int64_t{c.height / 2}));
    EXPECT_EQ(*map.find("backing_scale"), DynamicValue(2.0));
    EXPECT_EQ(text(result, "note"), screenshot::kNote);
    // Nine keys: base64, size, format, both image and both screen dimensions, backing_scale and
    // note; no extra key may appear.
    EXPECT_EQ(map.size(), 9u);
}

// The longer side becomes 1920 and the shorter scales in proportion with the fraction dropped:
// 1921x1000 gives 1000*1920/1921 = 999.48, so 999, and 3000x7 gives 4.48, so 4. Images already
// within 1920, such as 1280x800 or 2x2, keep their size.
INSTANTIATE_TEST_SUITE_P(System, ScreenshotSizes,
                         ::testing::Values(SizeCase{5120, 2880, {1920, 1080}},
                                           SizeCase{1280, 800, {1280, 800}},
                                           SizeCase{1920, 1080, {1920, 1080}},
                                           SizeCase{3840, 2160, {1920, 1080}},
                                           SizeCase{2880, 5120, {1080, 1920}},
                                           SizeCase{1921, 1000, {1920, 999}},  // cut, not rounded
                                           SizeCase{3000, 7, {1920, 4}}, SizeCase{2, 2, {2, 2}}));

// Zero or negative sides give 0x0, and 5000x1 gives a height of 1*1920/5000 = 0.38, cut to 0,
// which the failure test below reports as too small.
TEST(ScreenshotSize, TargetSizeTable) {
    const std::tuple<int, int, Size> cases[] = {
        {5120, 2880, {1920, 1080}},
        {1280, 800, {1280, 800}},
        {1921, 1000, {1920, 999}},
        {0, 0, {0, 0}},
        {-5, 10, {0, 0}},
        {5000, 1, {1920, 0}},
        {1, 1, {1, 1}},
    };
    for (const auto& [w, h, expected] : cases)
        EXPECT_EQ(screenshot::targetSize(w, h), expected) << w << "x" << h;
}

// Images the pipeline cannot scale answer a message that says why, never a crash.
TEST(ScreenshotFailures, CapturesWithoutUsablePixels) {
    const std::string capture(screenshot::kCaptureFailed);
    // Builds a capture whose shared buffer holds the given number of zeroed pixels, so stride and
    // buffer length can disagree with the dimensions.
    const auto image = [](int w, int h, std::size_t stride, std::size_t pixels) {
        return ScreenImage{w, h, stride, std::make_shared<std::vector<std::uint32_t>>(pixels)};
    };
    // The first four captures are unusable: none, no buffer, a buffer one pixel short of 100*100,
    // and a stride narrower than the width. The rest have sound pixels but sizes the pipeline
    // refuses, each with its own message.
    const std::pair<std::optional<ScreenImage>, std::string> cases[] = {
        {std::nullopt, capture},
        {ScreenImage{100, 100, 100, nullptr}, capture},
        {image(100, 100, 100, 9999), capture},  // one pixel short
        {image(100, 100, 99, 100 * 100), capture},
        {image(0, 0, 0, 0), "Screenshot capture too small to encode (0x0 pixels)"},
        {image(5000, 1, 5000, 5000), "Screenshot capture too small to encode (5000x1 pixels)"},
        {image(40000, 40, 40000, 40000 * 40),
         "Screenshot capture too large to scale (40000x40 pixels)"},
    };
    // A fresh SystemOn per case keeps one case's image from leaking into the next.
    for (const auto& [captured, message] : cases) {
        SystemOn system;
        system.desktop.screen->setImage(captured);
        EXPECT_EQ(system->screenshot({}), errorResult(message)) << message;
    }
}

// The encoder's size decides the branch: the limit itself still answers at quality 70.
struct EncodedSizeCase {
    // Length of every encoding the stub returns at any quality other than 40.
    std::size_t firstSize;
    // Whether the retry at quality 40 fails instead of returning five bytes.
    bool secondFails;
    // The qualities the stub must see, in call order.
    std::vector<int> qualities;
    // Whether the answer is the nine-key map rather than the three-key fallback.
    bool fullAnswer;
};

class ScreenshotBranches : public ::testing::TestWithParam<EncodedSizeCase> {};

TEST_P(ScreenshotBranches, ExactAnswerOfEachBranch) {
    const auto& c = GetParam();
    SystemOn system;
    system.desktop.screen->showDesktop(2560, 1600, 2);
    // Fractional point geometry shows that screen_width and screen_height are cut to whole points:
    // 1440.7 is reported as 1440 and 900.2 as 900.
    system.desktop.screen->setGeometry({1440.7, 900.2, 2});
    std::vector<int> qualities;
    system->setJpegEncoder(
        [&](const screenshot::Bitmap& bitmap, int quality) -> Result<std::vector<unsigned char>> {
            // Both encodings must get the same scaled bitmap: 2560x1600 scaled to a longer side of
            // 1920 is 1920x1200.
            EXPECT_EQ(bitmap.size, (Size{1920, 1200}));
            qualities.push_back(quality);
            if (quality == 40) {
                if (c.secondFails) return Error{"no"};
                return std::vector<unsigned char>{'s', 'm', 'a', 'l', 'l'};
            }
            return std::vector<unsigned char>(c.firstSize, 'j');
        });
    const auto result = system->screenshot({});
    EXPECT_EQ(qualities, c.qualities);
    if (c.secondFails) {
        EXPECT_EQ(result, errorResult("Screenshot too large"));
    } else if (c.fullAnswer) {
        EXPECT_EQ(result,
                  (DynamicMap{
                      {"base64", screenshot::base64(std::vector<unsigned char>(c.firstSize, 'j'))},
                      {"size", static_cast<std::int64_t>(c.firstSize)},
                      {"format", "jpeg"},
                      {"screen_width", std::int64_t{1440}},
                      {"screen_height", std::int64_t{900}},
                      {"image_width", 1920},
                      {"image_height", 1200},
                      {"backing_scale", 2.0},
                      {"note", screenshot::kNote},
                  }));
    } else {
        // The retry answer carries only base64, size and format; the dimension keys and the note
        // are left out.
        EXPECT_EQ(
            result,
            (DynamicMap{{"base64", "c21hbGw="}, {"size", std::int64_t{5}}, {"format", "jpeg"}}));
    }
}

// Exactly 2,000,000 bytes is kept at quality 70. One byte more forces the retry at 40, whose
// failure answers "Screenshot too large".
INSTANTIATE_TEST_SUITE_P(System, ScreenshotBranches,
                         ::testing::Values(EncodedSizeCase{2'000'000, false, {70}, true},
                                           EncodedSizeCase{2'000'001, false, {70, 40}, false},
                                           EncodedSizeCase{2'000'001, true, {70, 40}, false}));

TEST(ScreenshotFailures, AFirstEncodingThatFailsSaysSo) {
    SystemOn system;
    system.desktop.screen->showDesktop(640, 480);
    system->setJpegEncoder(
        [](const screenshot::Bitmap&, int) -> Result<std::vector<unsigned char>> {
            return Error{"encoder broke"};
        });
    // A failure of the first encoding has its own message and makes no retry at quality 40.
    EXPECT_EQ(system->screenshot({}), errorResult("Failed to encode screenshot"));
}

// A fine checkerboard has one honest downscaled look: even grey. A filter that skips source
// pixels shows stripes or black and white instead.
TEST(ScreenshotScaling, EverySourcePixelCounts) {
    // 3840 to 1920 halves each side exactly, and 5120 to 1920 is a ratio of 8:3. At 2:1, sampling
    // one pixel per output lands on the same parity every time and gives solid black.
    for (const auto& [w, h] : {std::pair{3840, 2160}, std::pair{5120, 2880}}) {
        auto pixels = std::make_shared<std::vector<std::uint32_t>>(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                (*pixels)[static_cast<std::size_t>(y) * w + x] =
                    (x + y) % 2 ? 0xffffffffu : 0xff000000u;
        const ScreenImage image{w, h, static_cast<std::size_t>(w), pixels};
        const auto scaled = screenshot::scaleImage(image, screenshot::targetSize(w, h));
        ASSERT_TRUE(scaled.ok());
        ASSERT_EQ(scaled->size, (Size{1920, 1080}));
        int far = 0;
        for (const std::uint32_t p : scaled->pixels) {
            // Pixels are 0xff-alpha words, so green sits in bits 8 to 15; an even blend of black
            // and white is near 0x80, and the 0x60 to 0xa0 band allows for rounding at the block
            // edges.
            const int green = static_cast<int>((p >> 8) & 0xff);
            if (green < 0x60 || green > 0xa0) ++far;
        }
        EXPECT_EQ(far, 0) << w << "x" << h;
    }
}

// Each added input byte moves through the padding cycle: one leftover byte gives two characters
// and "==", two give three and "=", three give none.
TEST(ScreenshotEncoding, Base64Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        const std::vector<unsigned char> bytes(plain.begin(), plain.end());
        EXPECT_EQ(screenshot::base64(bytes), encoded);
    }
    // Longer than one piece of the encoder, with a tail: one line, no breaks.
    std::vector<unsigned char> big(3 * 65536 * 2 + 1);
    // i * 7 wraps modulo 256, so the bytes vary and cover every value.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
    const std::string encoded = screenshot::base64(big);
    // Four characters per started group of three bytes: (393217 + 2) / 3 = 131073 groups, so
    // 524292 characters.
    EXPECT_EQ(encoded.size(), (big.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    // Round-trips through the local decoder, so each byte of every chunk, and of the tail, must
    // come back in order.
    EXPECT_EQ(decodeBase64(encoded), std::string(big.begin(), big.end()));
}

}  // namespace
}  // namespace daridu::test
