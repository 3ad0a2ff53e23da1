// The texts the view gives the status bar and the warnings its GL context deserves.
#include "render/ifc_renderer.h"

#include <cctype>
#include <ostream>
#include <string>

namespace {

struct Range_Case {
    double diagonal;
    const char* text;
};
std::ostream& operator<<(std::ostream& out, const Range_Case& c) {
    return out << c.diagonal;
}

const Range_Case range_cases[] = {
    {999.6, "1000 m"},        {1000.4, "1 km"},  {1499.0, "1 km"},  {1500.0, "2 km"},
    {12345678.0, "12346 km"}, {1.0, "1 m"},      {0.999, "100 cm"}, {0.0149, "1 cm"},
    {0.01, "1 cm"},           {0.0099, "10 mm"}, {0.0, "0 mm"},
};

struct Gpu_Case {
    const char* renderer;
    const char* version;
    int warning;
};
std::ostream& operator<<(std::ostream& out, const Gpu_Case& c) {
    return out << c.renderer << " " << c.version;
}

const Gpu_Case gpu_cases[] = {
    // A software renderer draws, slowly: a warning that says so, not that no driver is there.
    {"llvmpipe (LLVM 15.0.6, 256 bits)", "4.5 (Compatibility Profile) Mesa 22.3.6", 65},
    {"softpipe", "3.3 Mesa", 65},
    {"Mesa Intel(R) UHD Graphics", "2.1 Mesa 22.3.6", 0},
    {"Mesa Intel(R) UHD Graphics", "2.0 Mesa", 45},
    {"Mesa Intel(R) UHD Graphics", "1.4", 45},
    {"Mesa Intel(R) UHD Graphics", "OpenGL ES 3.2", 0},
    {"Mesa Intel(R) UHD Graphics", "", 0},
    {"AMD Radeon", "4.6.0 Core", 0},
};

// The text with the thousands separators of the user's settings taken out from between digits.
std::string without_grouping(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit_before = !out.empty() && std::isdigit(static_cast<unsigned char>(out.back()));
        std::size_t j = i;
        while (j < text.size() && !std::isdigit(static_cast<unsigned char>(text[j])) && text[j] != ' ')
            ++j;
        if (digit_before && j > i && j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            i = j - 1; // a run of separator bytes between two digits
            continue;
        }
        // A single blank between digits is a separator too; before the unit it stays.
        if (digit_before && text[i] == ' ' && i + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])))
            continue;
        out += text[i];
    }
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(renderer_texts)

BOOST_DATA_TEST_CASE(selection_range_is_rounded_into_its_unit, boost::unit_test::data::make(range_cases), c) {
    BOOST_TEST(without_grouping(IfcRenderer::selection_range_text(c.diagonal).to_utf8()) == c.text);
}

BOOST_AUTO_TEST_CASE(draw_time_has_two_decimals_and_a_unit_only_with_shaders) {
    BOOST_TEST(IfcRenderer::draw_time_text(0.126, true) == "0.13 s");
    BOOST_TEST(IfcRenderer::draw_time_text(0.126, false) == "0.13");
    BOOST_TEST(IfcRenderer::draw_time_text(1e30, true).size() <= 15u);
}

BOOST_DATA_TEST_CASE(gpu_warning_by_renderer_and_version, boost::unit_test::data::make(gpu_cases), c) {
    BOOST_TEST(IfcRenderer::gpu_warning(c.renderer, c.version) == c.warning);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {
struct Rating_Case {
    uint64_t faces;
    double rating;
};
std::ostream& operator<<(std::ostream& out, const Rating_Case& c) {
    return out << c.faces;
}
const Rating_Case rating_cases[] = {
    {0, 0.0}, {1999, 0.0}, {2000, 0.1}, {19999, 0.9}, {20000, 1.0}, {40000, 2.0}, {37000000, 11.8},
};
} // namespace

BOOST_AUTO_TEST_SUITE(model_rating)

BOOST_DATA_TEST_CASE(complexity_by_face_count, boost::unit_test::data::make(rating_cases), c) {
    BOOST_TEST(IfcRenderer::rate_complexity(c.faces) == c.rating, boost::test_tools::tolerance(1e-9));
}

BOOST_AUTO_TEST_SUITE_END()
