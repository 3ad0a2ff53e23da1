// Storeys taken from the layer view of a real model, spread apart and put back, as the storey
// sliders of the main window do it.
#include "view_fixture.h"

#include "trees/lay_tree.h"

#include <QtGui/QImage>

#include <cstdlib>
#include <vector>

namespace {

struct Layered_View : View_Fixture {
    Layered_View()
        : View_Fixture(sample_path("opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"), 400, 300) {
        // The trees are filled before the renderer gets them, and the layer tree is handed over
        // before set_tree, so both are in place when the tests ask for the storeys.
        build_group_trees(&tree, &lay, false, false);
        renderer->layer_tree = &lay;
        renderer->set_tree(&tree);
    }

    // The products below a storey's layer node.
    std::vector<Ifc_Product*> products_of(const Storey& s) const {
        std::vector<Ifc_Product*> out;
        // Finds the node where the storey's subtree ends: the layer's next sibling or, if it is
        // the last child, the next sibling of its nearest ancestor that has one. Null means the
        // subtree runs to the end of the tree.
        Smp_Node* end = s.layer->next_sibling();
        for (Smp_Node* up = s.layer; end == nullptr && up != nullptr; up = up->parent())
            end = up->next_sibling();
        // Starts one step past the layer node, so the storey itself is not among its products.
        // Nodes without a tree node or without a product are skipped.
        for (Smp_Node* m = s.layer->next(); m != nullptr && m != end; m = m->next()) {
            Ifc_Tree_Node* shown = static_cast<Lay_Tree_Node*>(m)->tree_node;
            if (shown != nullptr && shown->get_product() != nullptr) out.push_back(shown->get_product());
        }
        return out;
    }

    void storeys_come_from_the_layer_view_in_ascending_order();
    void vertical_spread_lifts_each_storey_by_the_model_height_and_zero_puts_them_back();
    void wide_spread_stands_the_storeys_side_by_side_and_the_picture_shows_them();

    Lay_Tree lay;
};

void Layered_View::storeys_come_from_the_layer_view_in_ascending_order() {
    const auto& storeys = renderer->storeys();
    // With fewer than two storeys there would be no pair whose order could be checked.
    BOOST_TEST(storeys.size() >= 2u);
    const Storey* previous = nullptr;
    for (const Storey& s : storeys) {
        BOOST_TEST_REQUIRE(s.layer != nullptr);
        BOOST_TEST(s.layer->tree_node == s.node);
        BOOST_TEST(!products_of(s).empty());
        // Asks only that no storey sorts before the previous one, so two equal ones may follow
        // each other.
        if (previous != nullptr) BOOST_TEST(!(s < *previous));
        previous = &s;
    }
}

void Layered_View::vertical_spread_lifts_each_storey_by_the_model_height_and_zero_puts_them_back() {
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(renderer->scene_bounds(lo, hi));
    // Measured before the spread, because the expected lifts are multiples of the unspread model's
    // height.
    const double height = hi.z - lo.z;
    renderer->explode_storeys(0, 0, 0.5);
    int index = 0, products = 0;
    for (const Storey& s : renderer->storeys()) {
        for (Ifc_Product* p : products_of(s)) {
            // The lowest storey has index 0 and stays; the third, with index 2, is lifted by 2 x
            // 0.5 = 1 whole model height.
            BOOST_TEST(p->offset.z == index * 0.5 * height, boost::test_tools::tolerance(1e-9));
            BOOST_TEST(p->offset.x == 0.0);
            // A storey without an elevation uses the bottom of its box. The value is narrowed to
            // float first, since the product keeps a float and the comparison is exact.
            const float expected = static_cast<float>(s.has_elevation ? s.elevation : s.min.z);
            BOOST_TEST(p->storey_elevation == expected);
            ++products;
        }
        ++index;
    }
    BOOST_TEST(products > 0);
    // Factors of zero must give offsets of exactly zero, so a spread replaces the earlier offsets
    // and does not add to them.
    renderer->explode_storeys(0, 0, 0);
    for (const Storey& s : renderer->storeys())
        for (Ifc_Product* p : products_of(s))
            BOOST_TEST((p->offset.x == 0 && p->offset.y == 0 && p->offset.z == 0));
}

void Layered_View::wide_spread_stands_the_storeys_side_by_side_and_the_picture_shows_them() {
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(renderer->scene_bounds(lo, hi));
    // Spreads along x with no vertical factor, the case in which the storeys also come down to one
    // level.
    renderer->explode_storeys(1.24, 0, 0);
    // Lower than any real coordinate, so the first storey passes the comparison with the one
    // before it.
    double last_max_x = -DBL_MAX;
    for (const Storey& s : renderer->storeys()) {
        const std::vector<Ifc_Product*> below = products_of(s);
        BOOST_TEST_REQUIRE(!below.empty());
        // The first product stands for its whole storey; that a storey's products share one
        // vertical offset is checked in the test before.
        const OpenGL::Vector3d offset = below.front()->offset;
        // On the model's lowest level, and past the storey before it.
        BOOST_TEST(s.min.z + offset.z == lo.z, boost::test_tools::tolerance(1e-9));
        BOOST_TEST(s.min.x + offset.x >= last_max_x);
        last_max_x = s.max.x + offset.x;
    }
    renderer->camera.field_of_view = 0;
    renderer->camera.reset_angles();
    renderer->zoom_to_products();
    const QImage picture = renderer->render_offscreen(400, 300);
    BOOST_TEST_REQUIRE(!picture.isNull());
    if (const char* out = std::getenv("TESSALINE_TEST_PICTURES"))
        picture.save(QString(out) + "/storeys_side_by_side.png");
    // The storeys now lie along x: the model covers more columns than rows of the plan.
    int left = picture.width(), right = -1, top = picture.height(), bottom = -1;
    // Collects the bounding rectangle of all pixels that differ from the corner pixel, which is
    // taken as background.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != picture.pixel(0, 0)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Side by side the storeys must cover more than twice as many columns as rows; 300 columns,
    // say, allow fewer than 150 rows.
    BOOST_TEST(right - left > 2 * (bottom - top));
}

} // namespace

BOOST_AUTO_TEST_SUITE(storeys_gui, *boost::unit_test::label("gui"))

// One model for the three checks: loading it with its layer view takes seconds under the sanitizers.
BOOST_FIXTURE_TEST_CASE(storeys_of_the_layer_view_spread_apart_stand_side_by_side_and_come_back,
                        Layered_View) {
    // Stops before the three checks, which all read storeys of the loaded model. The second puts
    // its offsets back to zero and the last leaves the storeys spread, so a check added after it
    // would start from moved products.
    BOOST_TEST_REQUIRE(loaded);
    storeys_come_from_the_layer_view_in_ascending_order();
    vertical_spread_lifts_each_storey_by_the_model_height_and_zero_puts_them_back();
    wide_spread_stands_the_storeys_side_by_side_and_the_picture_shows_them();
}

BOOST_AUTO_TEST_SUITE_END()
