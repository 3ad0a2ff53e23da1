// The lean programs (no texture coordinates, no clip vertex) draw untextured faces and lines in
// the colours the full programs give them, and give way to the full programs while a cutting
// plane cuts.
#include "view_fixture.h"

#include "pixel_compare.h"

#include <boost/test/data/test_case.hpp>

#include <QtCore/QFileInfo>

#include <GL/gl.h>

#include <cstdlib>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

const char* const house_file = "xBimTeam-XbimEssentials/SampleHouse4.ifc";
const char* const institute_file = "opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc";
// Grid axes: stippled lines and their tags as texts in the lines pass.
const char* const grid_file = "buildingSMART-IFC4.3.x-sample-models/grid-placement.ifc";

// The two trailing limits have defaults so that a row can leave them out: the house and institute
// rows must show more than 5000 model pixels and 20 picked points, while the sparse grid rows
// lower this to 1000 and 2.
struct Lean_Case {
    const char* file;
    bool cut;           // the upper half of the model cut away
    bool mirrored_view; // the camera turned half round and tilted
    int lighting_mode;
    int least_pixels = 5000, least_picked = 20; // what the picture must show at least
};

// Boost prints the sample with this operator to tell the rows apart in a report, for example the
// house file followed by " cut lighting 0".
std::ostream& operator<<(std::ostream& out, const Lean_Case& c) {
    return out << c.file << (c.cut ? " cut" : "") << (c.mirrored_view ? " turned" : "") << " lighting "
               << c.lighting_mode;
}

const Lean_Case lean_cases[] = {
    {house_file, false, false, 0},         {house_file, true, false, 0},
    {house_file, false, true, 0},          {house_file, false, false, 1},
    {institute_file, false, false, 0},     {institute_file, true, true, 0},
    {grid_file, false, false, 0, 1000, 2}, {grid_file, false, true, 0, 1000, 2},
};

} // namespace

BOOST_AUTO_TEST_SUITE(lean_programs, *boost::unit_test::label("gui"))

BOOST_DATA_TEST_CASE(the_lean_programs_draw_the_picture_and_the_identification_image_of_the_full_ones,
                     bdata::make(lean_cases), c) {
    View_Fixture view(sample_path(c.file));
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    BOOST_REQUIRE(view.fit_turned_and_cut(c.mirrored_view, c.cut));
    r.render()->lighting_mode = c.lighting_mode;
    view.draw_frame();
    // The full programs go first and give the reference picture; the lighting mode is set before
    // either picture, so both are drawn under the same one.
    r.render()->lean_programs = false;
    const QImage full = r.render_offscreen(400, 300);
    // The reference picks are taken while the lean programs are still off. The 300 points lie 20
    // pixels apart, x from 10 to 390 and y from 10 to 290, and the loop after the switch must
    // visit the same ones.
    Ifc_Product* full_picks[20][15];
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j)
            full_picks[i][j] = view.pick(10 + 20 * i, 10 + 20 * j);
    r.render()->lean_programs = true;
    r.redraw(false);
    const QImage lean = r.render_offscreen(400, 300);
    // Written before the comparisons, so the pictures are there when one fails. The digits are
    // cut, turned and lighting mode: the cut house gives lean_SampleHouse4_100_full.png.
    if (const char* folder = std::getenv("TESSALINE_TEST_PICTURES")) {
        const QString name = QString(folder) + "/lean_" + QFileInfo(c.file).baseName() + "_" +
                             QString::number(c.cut) + QString::number(c.mirrored_view) +
                             QString::number(c.lighting_mode);
        full.save(name + "_full.png");
        lean.save(name + "_lean.png");
    }
    BOOST_REQUIRE(!full.isNull());
    // Each pixel is compared with the leftmost one of its own row, so a background that changes
    // only from top to bottom counts as nothing. Without this count two empty pictures would pass
    // as equal.
    int model_pixels = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            model_pixels += full.pixel(x, y) != full.pixel(0, y);
    BOOST_TEST(model_pixels > c.least_pixels);
    BOOST_TEST(pixels_differing(full, lean) == 0);
    // Two null picks also compare equal, so the hits are counted to make sure that products were
    // really compared.
    int picked = 0;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j) {
            Ifc_Product* p = view.pick(10 + 20 * i, 10 + 20 * j);
            BOOST_TEST(p == full_picks[i][j]);
            picked += p != nullptr;
        }
    BOOST_TEST(picked > c.least_picked);
}

BOOST_AUTO_TEST_CASE(a_lean_program_gives_way_to_the_full_one_while_a_clip_plane_is_on) {
    View_Fixture view(sample_path(house_file));
    BOOST_REQUIRE(view.loaded);
    IfcRenderer& r = *view.renderer;
    OpenGL::Render& render = *r.render();
    BOOST_REQUIRE(render.shaders_available());
    r.control()->make_current();
    // The ids of the full lit and full plain programs are noted while no clipping is on; the later
    // checks recognise the fallback by them.
    render.use_program(true);
    const unsigned full_lit = render.program_in_use();
    render.use_program(false);
    const unsigned full_plain = render.program_in_use();
    render.use_lean_program(true);
    BOOST_TEST(render.lean_program_in_use());
    BOOST_TEST(render.program_in_use() != full_lit);
    // Switching clipping on must replace the lean program already in use at once, with no further
    // request, and by the full program of the same lighting.
    render.set_user_clipping(true);
    BOOST_TEST(render.program_in_use() == full_lit);
    render.use_lean_program(false);
    BOOST_TEST(render.program_in_use() == full_plain);
    render.use_line_program();
    BOOST_TEST(render.program_in_use() == full_plain);
    // After clipping ends the line program is requested anew before it is checked; the test does
    // not claim that it returns by itself.
    render.set_user_clipping(false);
    render.use_line_program();
    BOOST_TEST(render.lean_program_in_use());
    const unsigned line_program = render.program_in_use();
    // The unlit lean program and the line program are both lean but must be distinct.
    render.use_lean_program(false);
    BOOST_TEST(render.program_in_use() != line_program);
    render.use_line_program();
    render.set_user_clipping(true);
    BOOST_TEST(render.program_in_use() == full_plain);
    render.set_user_clipping(false);
    render.use_lean_program(false);
    BOOST_TEST(render.lean_program_in_use());
    // The other lighting modes keep their own programs.
    render.lighting_mode = 1;
    render.use_lean_program(true);
    BOOST_TEST(!render.lean_program_in_use());
    render.lighting_mode = 0;
    render.use_program(false);
}

BOOST_AUTO_TEST_SUITE_END()
