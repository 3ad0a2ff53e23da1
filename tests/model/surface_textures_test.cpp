/*
 * Checks how texture records obtain their pixels, either from values written in the model or from
 * image files on disk, and which files a model may reach. Image textures depend on two globals,
 * the registered decoder and reading_file_path; both must be set before a record is constructed
 * and put back afterwards, or later cases would see them. Temp_Folder supplies real files for the
 * path checks, and test_decoder reads a toy format in place of a real one. Unusable input must
 * leave the pixels empty.
 */
#include "model_test_support.h"

#include "model/geometry/ifc_surface_textures.h"

#include "step/step_reader_state.h"

#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Writes a file of the given bytes under a fresh temporary folder.
struct Temp_Folder {
    // mkdtemp overwrites the X's in place, so the pattern must be a writable array. The name is
    // copied into path before that array goes out of scope, and a failure leaves path empty for
    // the case to check.
    Temp_Folder() {
        char pattern[] = "/tmp/tessaline_textures_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    // The overload taking an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    ~Temp_Folder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    void write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path p = std::filesystem::path(path) / relative;
        std::filesystem::create_directories(p.parent_path());
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file, so it can be read as soon as write() returns.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string path;
};

// A "decoder" for the tests: the bytes "IMG" w h, then the RGB bytes.
bool test_decoder(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& rgb, int32_t& w, int32_t& h) {
    // The size is tested first, so the reads up to bytes[4] stay within the buffer.
    if (size < 5 || bytes[0] != 'I' || bytes[1] != 'M' || bytes[2] != 'G') return false;
    w = bytes[3];
    h = bytes[4];
    rgb.assign(bytes + 5, bytes + size);
    return true;
}

} // namespace

BOOST_AUTO_TEST_SUITE(surface_textures)

BOOST_AUTO_TEST_CASE(pixel_texture_keeps_three_bytes_per_pixel_and_drops_alpha) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(
            "#1=IFCPIXELTEXTURE(.T.,.F.,'MODULATE',$,$,3,2,4,"
            "(\"0FF0000FF\",\"000FF00FF\",\"00000FFFF\",\"0FFFFFFFF\",\"000000000\",\"0808080FF\"));\n") ==
        0);
    auto* texture = model.get<Ifc_Pixel_Texture>(1);
    BOOST_REQUIRE(texture != nullptr);
    BOOST_TEST(texture->width == 3);
    BOOST_TEST(texture->height == 2);
    // Six pixels of three bytes. Byte c of pixel p lies at 3 x p + c: the green of pixel 1 at 4,
    // the blue of pixel 2 at 8, the red of pixel 5 at 15.
    BOOST_REQUIRE(texture->pixels.size() == 18u);
    BOOST_TEST(texture->pixels[0] == 255);
    BOOST_TEST(texture->pixels[4] == 255);
    BOOST_TEST(texture->pixels[8] == 255);
    BOOST_TEST(texture->pixels[15] == 0x80);
    BOOST_TEST(texture->texture_name == 0u);
}

// #1 declares six pixels and supplies one. #2 declares 4E18 pixels, whose 1.2E19 bytes would
// overflow a signed 64-bit product.
BOOST_AUTO_TEST_CASE(pixel_texture_with_too_few_values_or_a_huge_size_stays_empty) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCPIXELTEXTURE(.T.,.F.,'MODULATE',$,$,3,2,3,(\"0FF0000\"));\n"
                   "#2=IFCPIXELTEXTURE(.T.,.F.,'MODULATE',$,$,2000000000,2000000000,3,(\"0FF0000\"));\n") ==
        0);
    BOOST_TEST(model.get<Ifc_Pixel_Texture>(1)->pixels.empty());
    BOOST_TEST(model.get<Ifc_Pixel_Texture>(2)->pixels.empty());
}

BOOST_AUTO_TEST_CASE(image_file_is_found_beside_the_model_but_never_outside_its_folder) {
    Temp_Folder folder;
    BOOST_REQUIRE(!folder.path.empty());
    // A 1 x 1 image. The literal becomes a string only up to its first zero byte, so test images
    // must not contain one.
    folder.write("models/wood.img", "IMG\x01\x01\x10\x20\x30");
    folder.write("secret.img", "IMG\x01\x01\x01\x02\x03");
    const std::string models = folder.path + "/models";
    // No textures folder exists under models: the file is found by its bare name beside the model.
    BOOST_TEST(!resolve_texture_file(models, "textures/wood.img").empty());
    BOOST_TEST(!resolve_texture_file(models, "textures\\wood.img").empty());
    // secret.img does exist one level up, so the empty answer is a refusal and not a failed
    // search.
    BOOST_TEST(resolve_texture_file(models, "../secret.img").empty());
    BOOST_TEST(resolve_texture_file(models, folder.path + "/secret.img").empty());
    BOOST_TEST(resolve_texture_file(models, "missing.img").empty());
    std::filesystem::create_directories(models + "/folder.img");
    BOOST_TEST(resolve_texture_file(models, "folder.img").empty());

    set_texture_image_decoder(test_decoder);
    Model_Fixture model;
    const UnicodeString saved = reading_file_path;
    BOOST_REQUIRE(model.load("#1=IFCIMAGETEXTURE(.T.,.T.,$,$,$,'sub/wood.img');\n"
                             "#2=IFCIMAGETEXTURE(.T.,.T.,$,$,$,'../secret.img');\n") == 0);
    // No model.ifc is written; the folder part of this path is all the lookup needs.
    reading_file_path = UnicodeString::from_utf8(models + "/model.ifc");
    // The records are built again now that the model's folder is known.
    Ifc_Image_Texture wood(*model.records.items()[1]);
    Ifc_Image_Texture secret(*model.records.items()[2]);
    // Both globals are put back before the checks, because a failing REQUIRE would leave the case
    // early.
    reading_file_path = saved;
    set_texture_image_decoder(nullptr);
    BOOST_TEST(wood.width == 1);
    BOOST_REQUIRE(wood.pixels.size() == 3u);
    BOOST_TEST(wood.pixels[0] == 0x10);
    BOOST_TEST(secret.pixels.empty());
    BOOST_TEST(secret.file_bytes.empty());
    BOOST_TEST(!model.ui.calls().empty());
}

BOOST_AUTO_TEST_SUITE_END()
