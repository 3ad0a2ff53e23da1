// With samples the product lines pass draws a product wholly in view from the lists of each
// segment once (a segment lights the same samples either way round): the pictures are those of
// the line lists as they are, with samples and without, fitted, turned, zoomed in past the view's
// edges and cut; and the lists keep each segment once, in the order of their first listing.
#include "view_fixture.h"

#include "core/ifc_config.h"
#include "pixel_compare.h"
#include "render/gl_display_lists.h"

#include <boost/test/data/test_case.hpp>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

using V = OpenGL::Vector3d;

struct Once_Case {
    const char* name;
    std::vector<V> pairs;
    std::vector<V> kept;
};

std::ostream& operator<<(std::ostream& out, const Once_Case& c) {
    return out << c.name;
}

const V a{1, 2, 3}, b{4, 5, 6}, c{-1, 0.5, 7};
const V zero{0, 0, 0}, minus_zero{-0.0, 0, 0};

const Once_Case once_cases[] = {
    {"empty", {}, {}},
    {"a segment and its reverse", {a, b, b, a}, {a, b}},
    {"the same way twice", {b, a, c, a, b, a}, {b, a, c, a}},
    {"segments sharing an end", {a, b, b, c, c, a}, {a, b, b, c, c, a}},
    {"each crease once from each face", {a, b, b, c, c, a, b, a, c, b, a, c}, {a, b, b, c, c, a}},
    {"ends compared bit for bit", {zero, a, a, minus_zero}, {zero, a, a, minus_zero}},
    {"a point of a segment alone", {a, a, a, a}, {a, a}},
    {"an odd point left over", {a, b, c}, {a, b}},
};

bool same_points(const std::vector<V>& x, const std::vector<V>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::memcmp(&x[i], &y[i], sizeof(V)) != 0) return false;
    return true;
}

// The fast edge detection for face sets too (the program's setting): every crease listed twice.
struct Fast_Edges {
    Fast_Edges() {
        saved = main_config;
        config.use_fast_edge_detection = true;
        main_config = &config;
    }
    ~Fast_Edges() { main_config = saved; }
    Ifc_Config config{UnicodeString()}; // no file
    Ifc_Config* saved = nullptr;
};

enum class View { fitted, turned, zoomed_in, cut };

struct Picture_Case {
    const char* file;
    View view;
};

std::ostream& operator<<(std::ostream& out, const Picture_Case& c) {
    const char* views[] = {"fitted", "turned", "zoomed in", "cut"};
    return out << c.file << " " << views[static_cast<int>(c.view)];
}

const Picture_Case picture_cases[] = {
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", View::fitted},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", View::turned},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", View::zoomed_in},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", View::cut},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", View::fitted},
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", View::zoomed_in},
    {"buildingSMART-IFC4.3.x-sample-models/polygonal-face-tessellation.ifc", View::turned},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", View::fitted},
};

std::size_t records_with_lines_once(IfcRenderer& r) {
    std::size_t n = 0;
    for (Ifc_Product* p : r.drawable_products()) {
        for (const Render_Record& record : p->solid_records)
            n += record.sample_line_list != 0;
        for (const Item_Record& item : p->item_records)
            n += item.item_record != nullptr && item.item_record->sample_line_list != 0;
    }
    return n;
}

} // namespace

BOOST_AUTO_TEST_SUITE(sample_line_lists)

BOOST_DATA_TEST_CASE(segments_listed_again_either_way_round_are_left_out, bdata::make(once_cases), c) {
    BOOST_TEST(same_points(OpenGL::segments_once(c.pairs), c.kept));
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(sample_line_lists_gui, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(lines_once_with_samples_give_the_pixels_of_the_line_lists, bdata::make(picture_cases),
                     c) {
    const Fast_Edges fast_edges;
    // Made from the first view with samples on; here for the view without samples too, which must
    // not use them.
    OpenGL::gl_display_lists().sample_line_lists = true;
    for (const int samples : {0, 4}) {
        BOOST_TEST_CONTEXT("samples " << samples) {
            View_Fixture view(sample_path(c.file), 640, 400, samples);
            BOOST_REQUIRE(view.loaded);
            IfcRenderer& r = *view.renderer;
            BOOST_REQUIRE(r.render()->samples() == samples);
            if (c.view == View::cut) {
                BOOST_REQUIRE(view.fit_turned_and_cut(true, true));
            } else {
                view.fit_turned_and_cut(c.view == View::turned, false);
                if (c.view == View::zoomed_in) CameraZoom(r.camera).zoom_in(3);
            }
            r.sample_line_lists = false;
            const QImage as_listed = r.render_offscreen(640, 400);
            BOOST_TEST(records_with_lines_once(r) > 0u);
            const uint64_t before = r.products_with_lines_once;
            r.sample_line_lists = true;
            const QImage once = r.render_offscreen(640, 400);
            const uint64_t drawn_once = r.products_with_lines_once - before;
            BOOST_REQUIRE(!as_listed.isNull());
            int model_pixels = 0;
            for (int y = 0; y < as_listed.height(); ++y)
                for (int x = 0; x < as_listed.width(); ++x)
                    model_pixels += as_listed.pixel(x, y) != as_listed.pixel(0, y);
            BOOST_TEST(model_pixels > 2000);
            BOOST_TEST(pixels_differing(as_listed, once) == 0);
            // Only with samples, and never while a cutting plane clips the lines.
            if (samples == 0 || c.view == View::cut)
                BOOST_TEST(drawn_once == 0u);
            else
                BOOST_TEST(drawn_once > 0u);
        }
    }
}

// Until a view draws with samples no mesh gets the second list (nor pays for its search).
BOOST_AUTO_TEST_CASE(views_without_samples_make_no_line_lists_for_samples) {
    const bool before = OpenGL::gl_display_lists().sample_line_lists;
    OpenGL::gl_display_lists().sample_line_lists = false;
    {
        View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"), 320, 200, 0);
        BOOST_REQUIRE(view.loaded);
        view.renderer->zoom_to_products();
        view.draw_frame();
        BOOST_TEST(!OpenGL::gl_display_lists().sample_line_lists);
        BOOST_TEST(records_with_lines_once(*view.renderer) == 0u);
    }
    {
        View_Fixture view(sample_path("xBimTeam-XbimEssentials/SampleHouse4.ifc"), 320, 200, 4);
        BOOST_REQUIRE(view.loaded);
        view.renderer->zoom_to_products();
        view.draw_frame();
        BOOST_TEST(OpenGL::gl_display_lists().sample_line_lists);
        BOOST_TEST(records_with_lines_once(*view.renderer) > 0u);
    }
    OpenGL::gl_display_lists().sample_line_lists = before;
}

BOOST_AUTO_TEST_SUITE_END()
