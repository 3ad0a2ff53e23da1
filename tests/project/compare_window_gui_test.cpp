// The comparison window under Xvfb on the shared sample's two revisions: the resized wall's old
// version drawn red and the new one blue, pulled apart by the offset slider, the grid's rows with
// the changed height marked, the view buttons, the export button, and the main view's offsets
// untouched after the paint.
#include "project/compare_rows.h"
#include "project/ui/Ifc_compare_form.h"

#include "../trees/revision_fixture.h"
#include "revision_pair.h"

#include "model/product/ifc_product.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <boost/test/unit_test.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace trees_test;

namespace {

// Draws whole frames, as the window's updates would, and returns the last picture.
QImage draw(Tfrm_ifc_compare& w) {
    QImage picture;
    w.renderer().redraw(false);
    for (int i = 0; i < 100; ++i) {
        picture = w.renderer().control()->grabFramebuffer();
        QApplication::processEvents();
        if (w.renderer().frame.is_complete() && i > 0) break;
    }
    return picture;
}

// Red, blue, and the purple where translucent red and blue overlap.
struct Counts {
    int red = 0, blue = 0, both = 0;
};

Counts colour_counts(const QImage& picture) {
    Counts c;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor p = picture.pixelColor(x, y);
            if (p.red() > p.blue() + 60 && p.red() > p.green() + 60) ++c.red;
            if (p.blue() > p.red() + 60 && p.blue() > p.green() + 60) ++c.blue;
            if (p.red() > p.green() + 60 && p.blue() > p.green() + 60 && std::abs(p.red() - p.blue()) <= 60)
                ++c.both;
        }
    return c;
}

int visible_rows(const QTreeWidget& grid) {
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&grid)); *it; ++it)
        if (!(*it)->isHidden()) ++n;
    return n;
}

} // namespace

BOOST_AUTO_TEST_SUITE(compare_window_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(the_resized_wall_shows_red_and_blue_apart_with_its_difference_rows) {
    project_test::Revision_Pair m("compare_window");
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    const OpenGL::Vector3d main_offset = m.wall->offset;
    Tfrm_ifc_compare w(nullptr);
    w.resize(900, 600);
    w.show();
    for (int i = 0; i < 200 && w.renderer().render() == nullptr; ++i)
        QApplication::processEvents();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    QTest::mouseClick(w.btn_reset_zoom, Qt::LeftButton);
    BOOST_TEST(w.object_a() == m.wall->previous_revision->tree_node);
    BOOST_TEST(w.object_b() == m.wall->tree_node);

    // Both versions lie on one another at first.
    const QImage first = draw(w);
    first.save(QStringLiteral("compare_window_together.png"));
    const Counts together = colour_counts(first);
    BOOST_TEST(together.red + together.blue + together.both > 100);
    // Pulled apart along x both colours show.
    w.tb_offset[0]->setValue(100);
    const QImage apart = draw(w);
    apart.save(QString::fromStdString(m.folder.file("compare_apart.png")));
    apart.save(QStringLiteral("compare_window_apart.png"));
    const Counts c = colour_counts(apart);
    BOOST_TEST(c.red > 100);
    BOOST_TEST(c.blue > 100);
    // The paint gave the shared products their offsets back.
    BOOST_TEST(m.wall->offset.x == main_offset.x);
    BOOST_TEST(m.wall->previous_revision->offset.x == 0.0);

    // The grid: only rows with differences show; the height row is marked.
    QTreeWidget& grid = *w.grid;
    const int only_differences = visible_rows(grid);
    BOOST_TEST(only_differences > 2);
    QList<QTreeWidgetItem*> height =
        grid.findItems(QStringLiteral("Height"), Qt::MatchExactly | Qt::MatchRecursive, 1);
    BOOST_TEST_REQUIRE(!height.isEmpty());
    BOOST_TEST((height.front()->foreground(6).color() == QColor(255, 0, 0)));
    BOOST_TEST((height.front()->text(3) != height.front()->text(6)));
    w.grab().save(QStringLiteral("compare_window.png"));
    QTest::mouseClick(w.btn_show_differences, Qt::LeftButton);
    BOOST_TEST(visible_rows(grid) > only_differences);

    // The top view looks down: the camera's elevation follows.
    QTest::mouseClick(w.view_buttons[3], Qt::LeftButton);
    const QImage top = draw(w);
    top.save(QStringLiteral("compare_window_top.png"));
    BOOST_TEST(colour_counts(top).red + colour_counts(top).blue > 100);
    QTest::mouseClick(w.btn_ortho, Qt::LeftButton);
    BOOST_TEST(w.renderer().camera.field_of_view == 0);

    // Export through the button: the workbook is written where the dialog said.
    const std::string xlsx = m.folder.file("comparison.xlsx");
    w.choose_export_path = [&] { return xlsx; };
    QTest::mouseClick(w.btn_export, Qt::LeftButton);
    BOOST_TEST(std::filesystem::exists(xlsx));
    BOOST_TEST(std::filesystem::file_size(xlsx) > 1000u);

    // Closing the comparison lets go of the objects.
    w.show_object(nullptr);
    BOOST_TEST(w.object_a() == nullptr);
    BOOST_TEST(w.renderer().drawable_products().empty());
    BOOST_TEST(grid.topLevelItemCount() == 1);
}

BOOST_AUTO_TEST_CASE(the_rotate_buttons_follow_the_trackbar_and_a_pair_swaps) {
    project_test::Revision_Pair m("compare_window_pair");
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    Tfrm_ifc_compare w(nullptr);
    w.resize(900, 600);
    w.show();
    for (int i = 0; i < 200 && w.renderer().render() == nullptr; ++i)
        QApplication::processEvents();
    Ifc_Tree_Node* older = m.wall->previous_revision->tree_node;
    w.show_object_pair(older, m.wall->tree_node);
    BOOST_TEST(w.btn_swap_objects->isVisible());
    BOOST_TEST(!w.btn_next_object->isVisible());
    w.tb_rotate->setValue(45);
    BOOST_TEST(w.rotate_buttons[3]->isChecked());
    for (std::size_t i : {0u, 1u, 2u, 4u})
        BOOST_TEST(!w.rotate_buttons[i]->isChecked());
    QTest::mouseClick(w.rotate_buttons[0], Qt::LeftButton);
    BOOST_TEST(w.tb_rotate->value() == -90);
    BOOST_TEST(w.rotate_buttons[0]->isChecked());
    BOOST_TEST(!w.rotate_buttons[3]->isChecked());
    // Both centres meet at the middle of the view with the offsets at 0: the pair is drawn there.
    const QImage pair = draw(w);
    pair.save(QStringLiteral("compare_window_pair.png"));
    const Counts c = colour_counts(pair);
    BOOST_TEST(c.both > 100);
    QTest::mouseClick(w.btn_swap_objects, Qt::LeftButton);
    BOOST_TEST(w.object_a() == m.wall->tree_node);
    BOOST_TEST(w.object_b() == older);
    BOOST_TEST(m.wall->offset_angle == 0.0);
    BOOST_TEST(m.wall->previous_revision->offset_angle == 0.0);
}

// Letting go of the objects touches none of them: they may be freed already (the model closed).
BOOST_AUTO_TEST_CASE(closing_the_comparison_after_the_model_went_touches_no_product) {
    auto m = std::make_unique<project_test::Revision_Pair>("compare_window_closed");
    BOOST_TEST_REQUIRE(m->wall != nullptr);
    Tfrm_ifc_compare w(nullptr);
    w.resize(900, 600);
    w.show();
    for (int i = 0; i < 200 && w.renderer().render() == nullptr; ++i)
        QApplication::processEvents();
    w.show_object(m->wall->tree_node);
    w.tb_offset[1]->setValue(50);
    draw(w);
    m.reset();
    w.show_object(nullptr);
    BOOST_TEST(w.object_a() == nullptr);
    BOOST_TEST(w.renderer().drawable_products().empty());
    draw(w);
}

// The next and previous buttons step through the objects whose versions differ, in model order.
BOOST_AUTO_TEST_CASE(next_and_previous_step_to_the_changed_objects) {
    using namespace revision_fixture;
    trees_test::Scratch_Folder folder("compare_window_steps");
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    trees_test::Comparing_Services comparing;
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, folder.write("base.ifc", model_text(base_elements)));
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    Ifc_File_Tree queue;
    trees_test::queue_file(queue, folder.write("rev.ifc", model_text(revised_elements())), "rev");
    BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
    auto base_node = [&](const char16_t* name) -> Ifc_Tree_Node* {
        for (Smp_Node* n = model.files.first_file()->root; n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->get_product() != nullptr &&
                                                             node->get_name() != nullptr &&
                                                             std::u16string_view(node->get_name()) == name)
                return node;
        return nullptr;
    };
    Ifc_Tree_Node* moved = base_node(u"WallMoved");
    Ifc_Tree_Node* material = base_node(u"WallMaterial");
    BOOST_TEST_REQUIRE(moved != nullptr);
    BOOST_TEST_REQUIRE(material != nullptr);

    Tfrm_ifc_compare w(nullptr);
    w.resize(900, 600);
    std::vector<Ifc_Tree_Node*> selected;
    w.select_in_main_tree = [&](Ifc_Tree_Node* n) { selected.push_back(n); };
    w.set_revision_mode(0x1FE);
    w.show_object(moved);
    BOOST_TEST(w.object_a() == moved);
    BOOST_TEST(w.btn_next_object->isEnabled());
    QTest::mouseClick(w.btn_next_object, Qt::LeftButton);
    BOOST_TEST(w.object_a() == material);
    BOOST_TEST(w.object_b() == material->get_product()->next_revision->tree_node);
    BOOST_TEST_REQUIRE(selected.size() == 1u);
    BOOST_TEST(selected.back() == material);
    QTest::mouseClick(w.btn_prev_object, Qt::LeftButton);
    BOOST_TEST(w.object_a() == moved);
    // Only material changes: the next one after the moved wall is the wall of the new material.
    w.set_revision_mode(revision_material_old | revision_material_new);
    w.show_object(base_node(u"WallSame"));
    QTest::mouseClick(w.btn_prev_object, Qt::LeftButton);
    BOOST_TEST(w.object_a() == material);
}

BOOST_AUTO_TEST_SUITE_END()
