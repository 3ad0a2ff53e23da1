// The renderer's decoder of the model's texture images: the platform's decoding held to the
// model's cap, installed into the entity model's hook.
#include "render/texture_image_decoder.h"

#include "model/geometry/ifc_surface_textures.h"

#include <boost/test/unit_test.hpp>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <vector>

namespace {

// Encodes small images to PNG in memory and sends them to the decoder by two routes: through a
// texture's own decode step, which depends on the installed hook, and by a direct call, which
// passes the hook by. The hook outlives a single texture, so the case that installs it also clears
// it.
std::vector<uint8_t> png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Exposes the texture's decoding step, which runs the installed hook.
class Probe_Texture : public Ifc_Surface_Texture {
public:
    using Ifc_Surface_Texture::decode;
};

} // namespace

BOOST_AUTO_TEST_SUITE(texture_image_decoder)

BOOST_AUTO_TEST_CASE(installed_decoder_fills_texture_pixels) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    const std::vector<uint8_t> png = png_of(image);
    Probe_Texture before;
    // With the hook cleared first, the empty result shows that the pixels below come from the
    // installed decoder.
    set_texture_image_decoder(nullptr);
    before.decode(png);
    BOOST_TEST(before.pixels.empty());
    install_texture_image_decoder();
    Probe_Texture texture;
    texture.decode(png);
    set_texture_image_decoder(nullptr);
    BOOST_TEST(texture.width == 3);
    BOOST_TEST(texture.height == 2);
    BOOST_TEST(texture.components == 3);
    // 3 * 2 pixels of 3 bytes, rows packed tightly; rows padded to four bytes would give 24.
    BOOST_TEST(texture.pixels.size() == 18u);
}

BOOST_AUTO_TEST_CASE(images_past_the_models_cap_are_refused) {
    std::vector<uint8_t> rgb{1, 2, 3};
    // Neither image has these sizes, so a refusal that wrote to its outputs would show.
    int32_t width = 7, height = 7;
    const std::vector<uint8_t> at_cap = png_of(QImage(1, max_texture_side, QImage::Format_Mono));
    const std::vector<uint8_t> tall = png_of(QImage(1, max_texture_side + 1, QImage::Format_Mono));
    // Empty bytes could be refused for another reason than the height.
    BOOST_REQUIRE(!tall.empty());
    BOOST_TEST(!decode_model_texture_image(tall.data(), tall.size(), rgb, width, height));
    BOOST_TEST((rgb.size() == 3u && width == 7 && height == 7));
    // The cap itself is still accepted.
    BOOST_TEST(decode_model_texture_image(at_cap.data(), at_cap.size(), rgb, width, height));
    BOOST_TEST((width == 1 && height == max_texture_side));
}

BOOST_AUTO_TEST_SUITE_END()
