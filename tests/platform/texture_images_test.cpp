/*
 * Encodes small Qt images in memory, passes the bytes to decode_texture_image and compares the
 * size and pixels that come back. The decoded form is three bytes a pixel with no row padding,
 * bottom row first, so pixel numbers count from the lower left corner. Refused input has to return
 * false and leave the caller's size and buffer as they were.
 */
#include "platform/forms/texture_images.h"

#include <boost/test/unit_test.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdlib>
#include <vector>

namespace {

// A 3 x 2 image: red, green, blue on the top row, white, black, grey below.
QImage three_by_two() {
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(1, 0, QColor(0, 255, 0));
    image.setPixelColor(2, 0, QColor(0, 0, 255));
    image.setPixelColor(0, 1, QColor(255, 255, 255));
    image.setPixelColor(1, 1, QColor(0, 0, 0));
    image.setPixelColor(2, 1, QColor(128, 128, 128));
    return image;
}

// A quality of -1 leaves the choice to Qt. Callers check that the result is not empty before
// decoding it.
std::vector<uint8_t> encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The cap on a side these cases decode under.
constexpr int32_t side_cap = 8192;

// Pixel 5, for example, is read from bytes 15 to 17; nothing is checked here, so rgb must hold at
// least 3 * (pixel + 1) bytes.
bool near_pixel(const std::vector<uint8_t>& rgb, std::size_t pixel, int r, int g, int b, int tolerance) {
    return std::abs(rgb[pixel * 3] - r) <= tolerance && std::abs(rgb[pixel * 3 + 1] - g) <= tolerance &&
           std::abs(rgb[pixel * 3 + 2] - b) <= tolerance;
}

} // namespace

BOOST_AUTO_TEST_SUITE(texture_images)

BOOST_AUTO_TEST_CASE(png_decodes_to_rgb_rows_bottom_first) {
    const std::vector<uint8_t> png = encoded(three_by_two(), "PNG");
    BOOST_REQUIRE(!png.empty());
    std::vector<uint8_t> rgb;
    int32_t width = 0, height = 0;
    BOOST_REQUIRE(decode_texture_image(png.data(), png.size(), side_cap, rgb, width, height));
    BOOST_TEST(width == 3);
    BOOST_TEST(height == 2);
    // 3 * 2 pixels * 3 bytes; rows padded to four bytes would give 24.
    BOOST_REQUIRE(rgb.size() == 18u);
    // PNG loses nothing, hence the tolerance of 0. Column x of image row y lands at pixel (1 - y)
    // * 3 + x: white (0, 1) at 0, red (0, 0) at 3.
    BOOST_TEST(near_pixel(rgb, 0, 255, 255, 255, 0));
    BOOST_TEST(near_pixel(rgb, 2, 128, 128, 128, 0));
    BOOST_TEST(near_pixel(rgb, 3, 255, 0, 0, 0));
    BOOST_TEST(near_pixel(rgb, 5, 0, 0, 255, 0));
}

BOOST_AUTO_TEST_CASE(jpeg_decodes_within_its_loss) {
    QImage grey(8, 8, QImage::Format_RGB32);
    grey.fill(QColor(200, 100, 50));
    const std::vector<uint8_t> jpeg = encoded(grey, "JPEG", 100);
    BOOST_REQUIRE(!jpeg.empty());
    std::vector<uint8_t> rgb;
    int32_t width = 0, height = 0;
    BOOST_REQUIRE(decode_texture_image(jpeg.data(), jpeg.size(), side_cap, rgb, width, height));
    BOOST_TEST((width == 8 && height == 8));
    // Pixel 27 is column 3 of row 3, inside the single-coloured square, so row order cannot affect
    // the result.
    BOOST_TEST(near_pixel(rgb, 27, 200, 100, 50, 8));
}

BOOST_AUTO_TEST_CASE(bytes_that_are_no_image_or_too_wide_are_refused) {
    // Recognisable starting values, so that a refusal that wrote to its outputs would show at the
    // end.
    std::vector<uint8_t> rgb{1, 2, 3};
    int32_t width = 7, height = 7;
    // Begins like a PNG signature but departs from it after four bytes.
    const std::vector<uint8_t> junk{0x89, 'P', 'N', 'G', 0, 1, 2, 3, 4, 5};
    BOOST_TEST(!decode_texture_image(junk.data(), junk.size(), side_cap, rgb, width, height));
    BOOST_TEST(!decode_texture_image(nullptr, 0, side_cap, rgb, width, height));
    // One pixel taller than the cap: refused from the header, before decoding.
    const std::vector<uint8_t> tall = encoded(QImage(1, side_cap + 1, QImage::Format_Mono), "PNG");
    BOOST_REQUIRE(!tall.empty());
    BOOST_TEST(!decode_texture_image(tall.data(), tall.size(), side_cap, rgb, width, height));
    BOOST_TEST(rgb.size() == 3u);
    BOOST_TEST((width == 7 && height == 7));
}

BOOST_AUTO_TEST_SUITE_END()
