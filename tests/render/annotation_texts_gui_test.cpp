// Annotation texts of a file drawn in the view: each literal flat at its placement, its baseline
// along the placement's x axis and its letters on the side of the placement's y axis.
#include "view_fixture.h"

#include "model/product/text_object.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtGui/QColor>

#include <algorithm>
#include <cstdlib>

namespace {

struct Texts_View : View_Fixture {
    Texts_View()
        : View_Fixture(std::string(TESSALINE_SOURCE_DIR) + "/tests/data/annotation-texts.ifc", 400, 400) {
        for (Ifc_Product* p : renderer->drawable_products())
            if (p->type_code == IfcAnnotation) note = p;
    }

    QImage plan_picture(const char* name, OpenGL::Vector3d lo = {-4, -4, 0},
                        OpenGL::Vector3d hi = {5, 5, 0}) {
        renderer->camera.field_of_view = 0;
        renderer->camera.reset_angles();
        renderer->fit_box(lo, hi, 0);
        draw_frame();
        const QImage image = renderer->control()->grabFramebuffer();
        if (const char* out = std::getenv("TESSALINE_TEST_PICTURES")) image.save(QString(out) + "/" + name);
        return image;
    }

    // Pixels drawn in the text's colour (grey on the white background) inside the model
    // rectangle x0..x1, y0..y1 at height 0.
    int text_pixels(const QImage& picture, double x0, double y0, double x1, double y1) {
        int ax = 0, ay = 0, bx = 0, by = 0;
        BOOST_TEST_REQUIRE(pixel_of({x0, y0, 0}, ax, ay));
        BOOST_TEST_REQUIRE(pixel_of({x1, y1, 0}, bx, by));
        int count = 0;
        for (int y = std::max(0, std::min(ay, by)); y <= std::min(picture.height() - 1, std::max(ay, by));
             ++y)
            for (int x = std::max(0, std::min(ax, bx)); x <= std::min(picture.width() - 1, std::max(ax, bx));
                 ++x) {
                const QRgb c = picture.pixel(x, y);
                if (qRed(c) < 160 && qGreen(c) < 160 && qBlue(c) < 160) ++count;
            }
        return count;
    }

    Ifc_Product* note = nullptr;
};

} // namespace

BOOST_AUTO_TEST_SUITE(annotation_texts_gui, *boost::unit_test::label("gui"))

BOOST_FIXTURE_TEST_CASE(texts_are_drawn_at_their_placement_on_the_side_of_their_y_axis, Texts_View) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(note != nullptr);
    const QImage picture = plan_picture("annotation_texts.png");
    BOOST_TEST_REQUIRE(note->text_objects.size() == 2u);

    // "WWWWWW" starts at (3, 3) (the product is placed 1 m along x) and runs along +y; its letters
    // stand toward -x.
    BOOST_TEST(text_pixels(picture, 2.85, 3.05, 2.98, 3.9) > 40);
    BOOST_TEST(text_pixels(picture, 3.03, 3.05, 3.3, 3.9) == 0);
    BOOST_TEST(text_pixels(picture, 2.7, 2.5, 3.0, 2.95) == 0);

    // "MMMMMM" starts at (-2, -2) and runs along +x with its letters toward +y.
    BOOST_TEST(text_pixels(picture, -1.95, -1.97, -1.1, -1.86) > 40);
    BOOST_TEST(text_pixels(picture, -1.95, -2.3, -1.1, -2.03) == 0);
    BOOST_TEST(text_pixels(picture, -2.5, -1.97, -2.03, -1.86) == 0);

    // Close up the letters are filled, not outlined.
    const QImage close = plan_picture("annotation_texts_close.png", {-2.1, -2.4, 0}, {-0.7, -1.6, 0});
    BOOST_TEST(text_pixels(close, -1.9, -1.96, -1.85, -1.9) > 20);
}

BOOST_FIXTURE_TEST_CASE(a_text_is_compiled_once_and_drawn_from_its_list_afterwards, Texts_View) {
    BOOST_TEST_REQUIRE(loaded);
    BOOST_TEST_REQUIRE(note != nullptr);
    plan_picture("annotation_texts_first.png");
    const unsigned list = note->text_objects.front()->display_list;
    BOOST_TEST(list != 0u);
    const QImage again = plan_picture("annotation_texts_again.png");
    BOOST_TEST(note->text_objects.front()->display_list == list);
    BOOST_TEST(text_pixels(again, -1.95, -1.97, -1.1, -1.86) > 40);
}

BOOST_AUTO_TEST_SUITE_END()
