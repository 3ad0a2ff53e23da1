// The comparison window under Xvfb on the shared sample's two revisions: the resized wall's old
// version drawn red and the new one blue, pulled apart by the offset slider, the grid's rows with
// the changed height marked, the view buttons, the export button, and the main view's offsets
// untouched after the paint; its ribbon, the revision combos over a chain of three versions, the
// sides' labels and the view's legend, the Close button and Escape, as a user clicks them.
#include "project/compare_rows.h"
#include "project/ui/Ifc_compare_form.h"

#include "../full_disk.h"
#include "../language_words.h"
#include "../own_home.h"
#include "../trees/revision_fixture.h"
#include "../unwritable_folder.h"
#include "revision_pair.h"

#include "controls/Kv_tree_grid.h"
#include "controls/Messagedialog.h"
#include "controls/save_folders.h"
#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "step/generated/ifc_entity_types.h"
#include "trees/ifc_file_tree.h"

#include <QtCore/QTimer>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// Rows the grid shows below its two header rows.
int visible_rows(KV_tree_grid& grid) {
    grid.ForceRedraw(true);
    int n = 0;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        if (grid.getNode(r) != nullptr) ++n;
    return n;
}

// The first comparison row whose side A (or B) node is named name.
const Prop_Tree_Node* row_named(const Prop_Tree_Node* root, const char16_t* name) {
    for (const Smp_Node* n = root; n != nullptr; n = n->next()) {
        const auto* row = static_cast<const Prop_Tree_Node*>(n);
        for (const Ifc_Tree_Node* side : {row->node_a, row->node_b})
            if (side != nullptr && side->get_name() != nullptr &&
                std::u16string_view(side->get_name()) == name)
                return row;
    }
    return nullptr;
}

// Clicks the ribbon button of an item as a user does.
void click(Tfrm_ifc_compare& w, Bar_Item* item) {
    QApplication::processEvents();
    QToolButton* b = w.button_of(item);
    BOOST_TEST_REQUIRE(b != nullptr, item->objectName().toStdString());
    BOOST_TEST_REQUIRE(b->isVisible(), item->objectName().toStdString() << " shows on the ribbon");
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 2, b->height() / 2));
    QApplication::processEvents();
}

// Shows the window and waits for its view.
void show_window(Tfrm_ifc_compare& w) {
    w.resize(1040, 640);
    w.show();
    for (int i = 0; i < 200 && w.renderer().render() == nullptr; ++i)
        QApplication::processEvents();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// Chooses an entry of a combo as a user does: opens its list and clicks the entry.
void choose(QComboBox& combo, int index) {
    QTest::mouseClick(&combo, Qt::LeftButton);
    QApplication::processEvents();
    QTest::keyClick(&combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Return);
    QApplication::processEvents();
    BOOST_TEST(combo.currentIndex() == index);
}

// Whether a cell of the grid, as drawn, holds red text (a value marked as changed).
bool cell_has_red_text(KV_tree_grid& grid, const QRect& cell) {
    const QImage picture = grid.viewport()->grab().toImage();
    for (int y = cell.top(); y < cell.bottom(); ++y)
        for (int x = cell.left(); x < cell.right(); ++x)
            if (const QColor c = picture.pixelColor(x, y); c.red() > 180 && c.green() < 90 && c.blue() < 90)
                return true;
    return false;
}

// A revision's edit of its file: the first place that reads `from` reads `to`.
std::function<std::string(std::string)> replacing(std::string from, std::string to) {
    return [from = std::move(from), to = std::move(to)](std::string text) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
}

} // namespace

BOOST_AUTO_TEST_SUITE(compare_window_gui, *boost::unit_test::label("gui"))

BOOST_AUTO_TEST_CASE(the_resized_wall_shows_red_and_blue_apart_with_its_difference_rows) {
    project_test::Revision_Pair m("compare_window");
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    const OpenGL::Vector3d main_offset = m.wall->offset;
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    click(w, w.btn_reset_zoom);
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

    // The grid: only rows with differences show; the height row is marked in red on both sides.
    KV_tree_grid& grid = *w.grid;
    // The program's grid with its layout of its own and its menu; the column chooser is left out.
    BOOST_TEST(grid.Id.to_utf8() == "Ifc compare");
    BOOST_TEST(grid.ShowButtonAndMenu());
    BOOST_TEST(grid.grid_menu() != nullptr);
    BOOST_TEST(!grid.getMenuColsVisible());
    BOOST_TEST(grid.FixedRows() == 2);
    const int only_differences = visible_rows(grid);
    BOOST_TEST(only_differences > 2);
    const Prop_Tree_Node* height = row_named(w.comparison_tree(), u"Height");
    BOOST_TEST_REQUIRE(height != nullptr);
    const int height_row = grid.getRowFromNodesMap(height);
    BOOST_TEST_REQUIRE(height_row >= grid.FixedRows());
    BOOST_TEST(grid.GetCellText(grid.get_col_nr(1), height_row).toStdString() == "Height");
    BOOST_TEST(grid.GetCellText(grid.get_col_nr(3), height_row) !=
               grid.GetCellText(grid.get_col_nr(6), height_row));
    grid.setTopRow(std::max(grid.FixedRows(), height_row - 1));
    QApplication::processEvents();
    const QRect value_b = grid.CellRect(grid.get_col_nr(6), grid.getRowFromNodesMap(height));
    BOOST_TEST(cell_has_red_text(grid, value_b));
    w.grab().save(QStringLiteral("compare_window.png"));
    click(w, w.btn_show_differences);
    BOOST_TEST(!w.show_only_differences());
    BOOST_TEST(visible_rows(grid) > only_differences);

    // The top view looks down: the camera's elevation follows.
    click(w, w.view_buttons[3]);
    const QImage top = draw(w);
    top.save(QStringLiteral("compare_window_top.png"));
    BOOST_TEST(colour_counts(top).red + colour_counts(top).blue > 100);
    click(w, w.btn_ortho);
    BOOST_TEST(w.renderer().camera.field_of_view == 0);
    BOOST_TEST(w.btn_ortho->isChecked());
    BOOST_TEST(!w.btn_perspective->isChecked());

    // Export through the button: the dialog proposes the model's folder and a name of the model
    // and the revisions; the workbook is written where the dialog said.
    const std::string xlsx = m.folder.file("comparison.xlsx");
    std::string proposed;
    w.choose_export_path = [&](const std::string& offered) {
        proposed = offered;
        return xlsx;
    };
    std::vector<std::string> opened;
    w.open_exported = [&](const std::string& written) { opened.push_back(written); };
    click(w, w.btn_export);
    // (The samples' folder where it is offered for saves, else the folder for saves.)
    const std::filesystem::path samples_folder =
        std::filesystem::path(TESSALINE_SAMPLES_DIR) / "opensourceBIM-TestFiles";
    const std::filesystem::path expected_folder =
        folder_offered_for_saves(QString::fromStdString(samples_folder.string()))
            ? samples_folder
            : std::filesystem::path(writable_folder_for_saves().toStdString());
    BOOST_TEST(std::filesystem::equivalent(std::filesystem::path(proposed).parent_path(), expected_folder));
    BOOST_TEST(std::filesystem::path(proposed).filename().string() ==
               "compare_by_name_rev_1 - rev 0 - rev 1.xlsx");
    BOOST_TEST(std::filesystem::exists(xlsx));
    BOOST_TEST(std::filesystem::file_size(xlsx) > 1000u);
    // The written workbook is opened once it is complete.
    BOOST_TEST(opened == std::vector<std::string>{xlsx});

    // Closing the comparison lets go of the objects.
    w.show_object(nullptr);
    BOOST_TEST(w.object_a() == nullptr);
    BOOST_TEST(w.renderer().drawable_products().empty());
    BOOST_TEST(w.comparison_tree() == nullptr);
    BOOST_TEST(visible_rows(grid) == 0);
}

// A type renamed in the revision marks both walls of that type as changed (their type's name and
// its properties); Compare on one of them shows the type's two names and its changed Name row, not
// "No differences".
BOOST_AUTO_TEST_CASE(a_wall_whose_type_was_renamed_shows_the_type_in_its_difference_rows) {
    project_test::Revision_Pair m("compare_window_type",
                                  replacing("'Generic Wall/Shell 300'", "'Generic Wall/Shell 350'"));
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    BOOST_TEST((m.wall->revision_state & revision_properties_new) != 0);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    BOOST_TEST(w.object_a() == m.wall->previous_revision->tree_node);
    BOOST_TEST(w.object_b() == m.wall->tree_node);
    BOOST_TEST(w.show_only_differences());

    KV_tree_grid& grid = *w.grid;
    BOOST_TEST(visible_rows(grid) > 0);
    const QString first = grid.GetCellText(grid.get_col_nr(1), grid.FixedRows());
    BOOST_TEST(!first.startsWith(QStringLiteral("No differences")), first.toStdString());
    // The type's row: its two names side by side, the value marked in red.
    const Prop_Tree_Node* type = row_named(w.comparison_tree(), u"Generic Wall/Shell 300");
    BOOST_TEST_REQUIRE(type != nullptr);
    BOOST_TEST(type->node_b != nullptr);
    const int type_row = grid.getRowFromNodesMap(type);
    BOOST_TEST_REQUIRE(type_row >= grid.FixedRows());
    BOOST_TEST(grid.GetCellText(grid.get_col_nr(3), type_row).toStdString() == "Generic Wall/Shell 300");
    BOOST_TEST(grid.GetCellText(grid.get_col_nr(6), type_row).toStdString() == "Generic Wall/Shell 350");
    grid.setTopRow(std::max(grid.FixedRows(), type_row - 1));
    QApplication::processEvents();
    const QRect value_b = grid.CellRect(grid.get_col_nr(6), grid.getRowFromNodesMap(type));
    BOOST_TEST(cell_has_red_text(grid, value_b));
    w.grab().save(QStringLiteral("compare_window_renamed_type.png"));
    // With every row shown the type is still there, and more rows besides.
    const int only_differences = visible_rows(grid);
    click(w, w.btn_show_differences);
    BOOST_TEST(!w.show_only_differences());
    BOOST_TEST(visible_rows(grid) > only_differences);
}

// A wall reshaped within its box (a corner of its outline moved along a side): the view colours it
// as changed by its geometry, and no property row tells it (its box, its place and the file's
// quantities are the same). The window said "No differences" with only the differences shown; its
// geometry row now shows both versions' boxes in red.
BOOST_AUTO_TEST_CASE(a_wall_changed_in_its_geometry_alone_shows_a_geometry_row) {
    project_test::Revision_Pair m("compare_window_shape", replacing("#551= IFCCARTESIANPOINT((0.,250.));",
                                                                    "#551= IFCCARTESIANPOINT((100.,250.));"));
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    BOOST_TEST((m.wall->revision_state & revision_geometry_new) != 0);
    BOOST_TEST((m.wall->revision_state & (revision_properties_new | revision_material_new)) == 0);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    BOOST_TEST(w.show_only_differences());
    KV_tree_grid& grid = *w.grid;
    BOOST_TEST_REQUIRE(visible_rows(grid) > 0);
    int geometry_row = -1;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        if (grid.GetCellText(grid.get_col_nr(1), r) == QLatin1String("Geometry")) geometry_row = r;
    BOOST_TEST_REQUIRE(geometry_row >= grid.FixedRows());
    const QString a = grid.GetCellText(grid.get_col_nr(3), geometry_row);
    const QString b = grid.GetCellText(grid.get_col_nr(6), geometry_row);
    BOOST_TEST(!a.isEmpty());
    BOOST_TEST(a == b, "the same box: " << a.toStdString());
    grid.setTopRow(geometry_row);
    QApplication::processEvents();
    const QRect name_b = grid.CellRect(grid.get_col_nr(4), geometry_row);
    BOOST_TEST(cell_has_red_text(grid, name_b));
    w.grab().save(QStringLiteral("compare_window_geometry_row.png"));
}

BOOST_AUTO_TEST_CASE(the_rotate_buttons_follow_the_trackbar_and_a_pair_swaps) {
    project_test::Revision_Pair m("compare_window_pair");
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    Ifc_Tree_Node* older = m.wall->previous_revision->tree_node;
    w.show_object_pair(older, m.wall->tree_node);
    BOOST_TEST(w.btn_swap_objects->isVisible());
    BOOST_TEST(!w.btn_next_object->isVisible());
    w.tb_rotate->setValue(45);
    BOOST_TEST(w.rotate_buttons[3]->isChecked());
    for (std::size_t i : {0u, 1u, 2u, 4u})
        BOOST_TEST(!w.rotate_buttons[i]->isChecked());
    click(w, w.rotate_buttons[0]);
    BOOST_TEST(w.tb_rotate->value() == -90);
    BOOST_TEST(w.rotate_buttons[0]->isChecked());
    BOOST_TEST(!w.rotate_buttons[3]->isChecked());
    // Both centres meet at the middle of the view with the offsets at 0: the pair is drawn there.
    const QImage pair = draw(w);
    pair.save(QStringLiteral("compare_window_pair.png"));
    const Counts c = colour_counts(pair);
    BOOST_TEST(c.both > 100);
    click(w, w.btn_swap_objects);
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
    show_window(w);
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
    show_window(w);
    std::vector<Ifc_Tree_Node*> selected;
    w.select_in_main_tree = [&](Ifc_Tree_Node* n) { selected.push_back(n); };
    w.set_revision_mode(0x1FE);
    w.show_object(moved);
    BOOST_TEST(w.object_a() == moved);
    BOOST_TEST(w.btn_next_object->isEnabled());
    click(w, w.btn_next_object);
    BOOST_TEST(w.object_a() == material);
    BOOST_TEST(w.object_b() == material->get_product()->next_revision->tree_node);
    BOOST_TEST_REQUIRE(selected.size() == 1u);
    BOOST_TEST(selected.back() == material);
    click(w, w.btn_prev_object);
    BOOST_TEST(w.object_a() == moved);
    // Only material changes: the next one after the moved wall is the wall of the new material.
    w.set_revision_mode(revision_material_old | revision_material_new);
    w.show_object(base_node(u"WallSame"));
    click(w, w.btn_prev_object);
    BOOST_TEST(w.object_a() == material);

    // Found by a new user: at the last changed object "Next object" stayed live and a click did
    // nothing. The buttons are live only while there is an object to step to, each way.
    w.set_revision_mode(0x1FE);
    w.show_object(moved);
    const auto walk_to_the_end = [&](Bar_Item* button) {
        for (int i = 0; i < 50 && button->isEnabled(); ++i) {
            const std::pair<Ifc_Tree_Node*, Ifc_Tree_Node*> before{w.object_a(), w.object_b()};
            click(w, button);
            BOOST_TEST_REQUIRE((std::pair{w.object_a(), w.object_b()} != before),
                               "a live button stepped to another object");
        }
        BOOST_TEST(!button->isEnabled());
    };
    walk_to_the_end(w.btn_next_object);
    BOOST_TEST(w.btn_prev_object->isEnabled());
    walk_to_the_end(w.btn_prev_object);
    BOOST_TEST(w.btn_next_object->isEnabled());
}

namespace {

// A base model and two revisions of it written by the test: the moved wall moves again in the
// second revision, the wall of the load changes only in the second, the same wall never.
struct Three_Versions {
    explicit Three_Versions(const char* name) : folder(name), scope(ui) {
        using namespace revision_fixture;
        Ifc_File_Tree pending;
        trees_test::queue_file(pending, folder.write("base.ifc", model_text(base_elements)), "base.ifc");
        if (load_files(model, pending, {}).loaded != 1u) return;
        std::vector<Element> first = base_elements;
        first[0].x = 500;
        std::vector<Element> second = first;
        second[0].x = 900;
        second[2].load = 12;
        for (const auto& [file, elements] : {std::pair{"rev1.ifc", first}, std::pair{"rev2.ifc", second}}) {
            Ifc_File_Tree queue;
            trees_test::queue_file(queue, folder.write(file, model_text(elements)), file);
            if (load_revisions(model, queue, model.files.first_file(), {}) != model_load_ok) return;
        }
        loaded = true;
    }
    // The node of the base file's version of the element named name.
    Ifc_Tree_Node* base_node(const char16_t* name) {
        for (Smp_Node* n = model.files.first_file()->root; n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n);
                node->get_product() != nullptr && node->get_product()->tree_node == node &&
                node->get_name() != nullptr && std::u16string_view(node->get_name()) == name)
                return node;
        return nullptr;
    }
    trees_test::Scratch_Folder folder;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    trees_test::Comparing_Services comparing;
    Ifc_Tree model;
    bool loaded = false;
};

QStringList entries(const QComboBox& combo) {
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

} // namespace

// The combos list every version slot of the object's chain; any two of them are compared.
BOOST_AUTO_TEST_CASE(the_revision_combos_compare_any_two_versions_of_a_chain) {
    Three_Versions m("compare_window_three");
    BOOST_TEST_REQUIRE(m.loaded);
    Ifc_Tree_Node* moved = m.base_node(u"WallMoved");
    Ifc_Tree_Node* load = m.base_node(u"WallLoad");
    BOOST_TEST_REQUIRE(moved != nullptr);
    BOOST_TEST_REQUIRE(load != nullptr);
    Ifc_Product* v0 = moved->get_product();
    BOOST_TEST_REQUIRE(v0->next_revision != nullptr);
    Ifc_Product* v1 = v0->next_revision;
    BOOST_TEST_REQUIRE(v1->next_revision != nullptr);
    Ifc_Product* v2 = v1->next_revision;

    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(moved);
    // One entry per version slot; the two newest are compared at first.
    BOOST_TEST(entries(*w.combo_revision_first) == (QStringList{"Rev. 0", "Rev. 1", "Rev. 2"}));
    BOOST_TEST(entries(*w.combo_revision_second) == entries(*w.combo_revision_first));
    BOOST_TEST(w.combo_revision_first->isVisible());
    BOOST_TEST(w.btn_last_two_revisions->isChecked());
    BOOST_TEST(w.object_a() == v1->tree_node);
    BOOST_TEST(w.object_b() == v2->tree_node);
    BOOST_TEST(w.combo_revision_first->currentIndex() == 1);
    BOOST_TEST(w.combo_revision_second->currentIndex() == 2);
    // The base file's version against the second revision's.
    choose(*w.combo_revision_first, 0);
    BOOST_TEST(w.object_a() == v0->tree_node);
    BOOST_TEST(w.object_b() == v2->tree_node);
    BOOST_TEST(w.btn_selected_revisions->isChecked());
    BOOST_TEST(!w.btn_last_two_revisions->isChecked());
    BOOST_TEST(w.side_caption(0).toStdString() == "Object A: Rev. 0 \u2013 base.ifc");
    BOOST_TEST(w.side_caption(1).toStdString() == "Object B: Rev. 2 \u2013 rev2.ifc");
    choose(*w.combo_revision_second, 1);
    BOOST_TEST(w.object_b() == v1->tree_node);
    draw(w);
    w.grab().save(QStringLiteral("compare_window_revisions.png"));
    // The choice stays for the next object; "Last two revisions" brings the newest two back.
    click(w, w.btn_last_two_revisions);
    BOOST_TEST(w.object_a() == v1->tree_node);
    BOOST_TEST(w.object_b() == v2->tree_node);

    // Found by a new user: the wall of the load, which the first revision kept unchanged, was listed
    // as "Rev. 1 (none)" and a side set to it showed nothing. The first revision holds the base
    // file's version: the combo lists it plainly and the side shows that version.
    w.show_object(load);
    BOOST_TEST(entries(*w.combo_revision_first) == (QStringList{"Rev. 0", "Rev. 1", "Rev. 2"}));
    BOOST_TEST(w.object_a() == load);
    BOOST_TEST(w.object_b() == load->get_product()->next_revision->tree_node);
    choose(*w.combo_revision_first, 1);
    BOOST_TEST(w.object_a() == load);
    BOOST_TEST(w.side_caption(0).toStdString() == "Object A: Rev. 1 \u2013 rev1.ifc");
    BOOST_TEST_REQUIRE(w.comparison_tree() != nullptr);
    BOOST_TEST(!w.comparison_tree()->one_side_missing());

    // Two objects picked by the user have no revisions to choose.
    w.show_object_pair(moved, load);
    BOOST_TEST(!w.combo_revision_first->isVisible());
}

namespace {

// The base model and one revision of it (revision_fixture's: one wall never changes, a slab is
// gone and a door is new), or two revisions in Three_Versions.
struct One_Revision {
    explicit One_Revision(const char* name) : folder(name), scope(ui) {
        using namespace revision_fixture;
        Ifc_File_Tree pending;
        trees_test::queue_file(pending, folder.write("base.ifc", model_text(base_elements)), "base.ifc");
        if (load_files(model, pending, {}).loaded != 1u) return;
        Ifc_File_Tree queue;
        trees_test::queue_file(queue, folder.write("rev1.ifc", model_text(revised_elements())), "rev1.ifc");
        loaded = load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok;
    }
    trees_test::Scratch_Folder folder;
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    trees_test::Comparing_Services comparing;
    Ifc_Tree model;
    bool loaded = false;
};

// The node of the product named name anywhere in the model (a revision's products too).
Ifc_Tree_Node* product_node(Ifc_Tree& model, const char16_t* name) {
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n);
            node->get_product() != nullptr && node->get_product()->tree_node == node &&
            node->get_name() != nullptr && std::u16string_view(node->get_name()) == name)
            return node;
    return nullptr;
}

struct Own_Revision_Row {
    const char* what;
    bool three_versions;
    const char16_t* name;
    const char* caption_a;
    const char* caption_b;
    bool a_shown, b_shown;
    QStringList combo_entries; // a revision that holds no version of the object says so
};
std::ostream& operator<<(std::ostream& out, const Own_Revision_Row& row) {
    return out << row.what;
}
const Own_Revision_Row own_revision_rows[] = {
    {"unchanged in one revision",
     false,
     u"WallSame",
     "Object A: Rev. 0 \u2013 base.ifc",
     "Object B: Rev. 1 \u2013 rev1.ifc",
     true,
     true,
     {"Rev. 0", "Rev. 1"}},
    {"unchanged in two revisions",
     true,
     u"WallSame",
     "Object A: Rev. 0 \u2013 base.ifc",
     "Object B: Rev. 2 \u2013 rev2.ifc",
     true,
     true,
     {"Rev. 0", "Rev. 1", "Rev. 2"}},
    {"deleted by the revision",
     false,
     u"SlabGone",
     "Object A: Rev. 0 \u2013 base.ifc",
     "Object B: Rev. 1 (none)",
     true,
     false,
     {"Rev. 0", "Rev. 1 (none)"}},
    {"added by the revision",
     false,
     u"DoorNew",
     "Object A: Rev. 0 (none)",
     "Object B: Rev. 1 \u2013 rev1.ifc",
     false,
     true,
     {"Rev. 0 (none)", "Rev. 1"}},
};

} // namespace

// Found by a new user: an object that did not change between two revisions had both sides named
// "Rev. 0". Each side names the revision it stands for: the unchanged object is also the newest
// revision's, a deleted one is missing from the revision that deleted it, an added one from the
// revision before it; the export's name says the same two.
BOOST_DATA_TEST_CASE(each_side_names_its_own_revision_for_an_object_of_one_version,
                     boost::unit_test::data::make(own_revision_rows), row) {
    std::optional<One_Revision> one;
    std::optional<Three_Versions> three;
    Ifc_Tree* model = nullptr;
    if (row.three_versions) {
        three.emplace("compare_window_own_three");
        BOOST_TEST_REQUIRE(three->loaded);
        model = &three->model;
    } else {
        one.emplace("compare_window_own_one");
        BOOST_TEST_REQUIRE(one->loaded);
        model = &one->model;
    }
    Ifc_Tree_Node* node = product_node(*model, row.name);
    BOOST_TEST_REQUIRE(node != nullptr);
    BOOST_TEST_REQUIRE(node->get_product()->previous_revision == nullptr);
    BOOST_TEST_REQUIRE(node->get_product()->next_revision == nullptr);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(node);
    BOOST_TEST((w.object_a() == node) == row.a_shown);
    BOOST_TEST((w.object_b() == node) == row.b_shown);
    BOOST_TEST(w.side_caption(0).toStdString() == row.caption_a);
    BOOST_TEST(w.side_caption(1).toStdString() == row.caption_b);
    BOOST_TEST(w.first_index() != w.second_index());
    BOOST_TEST(w.combo_revision_first->currentIndex() == w.first_index());
    BOOST_TEST(w.combo_revision_second->currentIndex() == w.second_index());
    BOOST_TEST(entries(*w.combo_revision_first) == row.combo_entries);
    BOOST_TEST(entries(*w.combo_revision_second) == row.combo_entries);
}

// Found by a new user: the object selected in the main window showed in the selection's green in
// the comparison's view. The window's view draws without the selection colour.
BOOST_AUTO_TEST_CASE(the_comparison_view_draws_a_selected_object_without_the_selection_colour) {
    One_Revision m("compare_window_selected");
    BOOST_TEST_REQUIRE(m.loaded);
    Ifc_Tree_Node* node = product_node(m.model, u"WallSame");
    BOOST_TEST_REQUIRE(node != nullptr);
    node->set_selected(true);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(node);
    BOOST_TEST_REQUIRE(w.object_a() == node);
    const QImage picture = draw(w);
    int green = 0, drawn = 0;
    const QColor background = picture.pixelColor(1, 1);
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor p = picture.pixelColor(x, y);
            // The selection's light green (the pure green of the axis cross is no selection).
            green += p.green() > p.red() + 40 && p.green() > p.blue() + 40 && p.red() > 60 && p.blue() > 60;
            drawn += p != background;
        }
    BOOST_TEST(drawn > 100);
    BOOST_TEST(green == 0);
    node->set_selected(false);
}

// Found by a new user: in the English window a revision without a version of the object read
// "Rev. 1 (brak)" in the revision lists and above its side. Every caption, list entry, tip and
// menu of the window over a chain with such a revision reads in the window's language.
BOOST_DATA_TEST_CASE(every_text_of_the_window_reads_in_its_language,
                     boost::unit_test::data::make({"English", "Polski"}), language) {
    struct Texts_Cleared {
        ~Texts_Cleared() {
            set_kv_text_callback(nullptr);
            program_texts.clear();
        }
    } cleared;
    BOOST_TEST_REQUIRE(program_texts.load_file(
        UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + language + ".lang")));
    set_kv_text_callback(get_program_text);
    const bool english = std::string(language) == "English";
    const language_test::Language_Words words;
    One_Revision m("compare_window_words");
    BOOST_TEST_REQUIRE(m.loaded);
    Ifc_Tree_Node* added = product_node(m.model, u"DoorNew");
    BOOST_TEST_REQUIRE(added != nullptr);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(added);
    BOOST_TEST_REQUIRE(w.object_a() == nullptr); // the side of the revision without the door
    int texts = 0;
    for (const language_test::Shown_Text& t : language_test::shown_texts(w)) {
        ++texts;
        const QStringList foreign = words.foreign(t.text, english);
        BOOST_TEST(foreign.isEmpty(), t.where.toStdString()
                                          << ": \"" << t.text.toStdString() << "\" ("
                                          << foreign.join(QLatin1Char(' ')).toStdString() << ')');
    }
    for (const int side : {0, 1}) {
        const QStringList foreign = words.foreign(w.side_caption(side), english);
        BOOST_TEST(foreign.isEmpty(), w.side_caption(side).toStdString());
    }
    BOOST_TEST(texts > 20);
}

// The sides are labelled with what they show (above the grid and in the view's legend), the
// filter's caption fits its button, an object without differences says so, and the Close button
// and Escape close the window, which then holds nothing.
BOOST_AUTO_TEST_CASE(the_window_labels_its_sides_says_when_nothing_differs_and_closes_by_button_and_escape) {
    project_test::Revision_Pair m("compare_window_labels");
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    BOOST_TEST(w.side_caption(0).toStdString() == "Object A: Rev. 0 \u2013 compare_by_name_rev_1.ifc");
    BOOST_TEST(w.side_caption(1).toStdString() == "Object B: Rev. 1 \u2013 rev 2");
    // The legend above each side of the grid: red over A, blue over B, in the header's first row.
    KV_tree_grid& grid = *w.grid;
    const QImage header = grid.viewport()->grab().toImage();
    auto colour_in = [&](int first_col, bool red) {
        const QRect a = grid.CellRect(grid.get_col_nr(first_col), 0);
        const QRect c = grid.CellRect(grid.get_col_nr(first_col + 2), 0);
        for (int y = a.top(); y <= a.bottom(); ++y)
            for (int x = a.left(); x <= c.right(); ++x) {
                const QColor p = header.pixelColor(x, y);
                if (red ? (p.red() > 200 && p.green() < 60 && p.blue() < 60)
                        : (p.blue() > 200 && p.green() < 60 && p.red() < 60))
                    return true;
            }
        return false;
    };
    BOOST_TEST(colour_in(1, true));
    BOOST_TEST(colour_in(4, false));
    BOOST_TEST(!colour_in(1, false));
    // The view's legend names the colours while they are drawn.
    draw(w);
    BOOST_TEST_REQUIRE(w.view_legend() != nullptr);
    BOOST_TEST(w.view_legend()->isVisible());
    const QImage legend = w.view_legend()->grab().toImage();
    int red = 0, blue = 0;
    for (int y = 0; y < legend.height(); ++y)
        for (int x = 0; x < legend.width(); ++x) {
            const QColor p = legend.pixelColor(x, y);
            red += p.red() > 200 && p.green() < 60 && p.blue() < 60;
            blue += p.blue() > 200 && p.green() < 60 && p.red() < 60;
        }
    BOOST_TEST(red > 10);
    BOOST_TEST(blue > 10);
    w.grab().save(QStringLiteral("compare_window_legend.png"));

    // Every group of the ribbon shows its buttons.
    for (Ribbon_Group* g : w.ribbon->tab_at(0).page->groups())
        BOOST_TEST(!g->collapsed(), g->objectName().toStdString());
    // "Only differences" is not clipped: its button has the room it asks for, which holds the
    // caption's longer line.
    QToolButton* filter = w.button_of(w.btn_show_differences);
    BOOST_TEST_REQUIRE(filter != nullptr);
    BOOST_TEST(filter->width() >= filter->sizeHint().width());
    BOOST_TEST(filter->width() >= filter->fontMetrics().horizontalAdvance(QStringLiteral("differences")));

    // An object of one version has nothing that differs: with the filter the grid says so.
    Ifc_Tree_Node* same = nullptr;
    for (Smp_Node* n = m.model.first(); n != nullptr && same == nullptr; n = n->next())
        if (const Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->tree_node == n && p->revision_state == revision_unchanged)
            same = static_cast<Ifc_Tree_Node*>(n);
    BOOST_TEST_REQUIRE(same != nullptr);
    w.show_object(same);
    BOOST_TEST(w.object_a() == same);
    BOOST_TEST(w.object_b() == same);
    BOOST_TEST(w.show_only_differences());
    BOOST_TEST(visible_rows(grid) == 0);
    BOOST_TEST(grid.RowCount() == grid.FixedRows() + 1);
    const QString word = grid.GetCellText(grid.get_col_nr(1), grid.FixedRows());
    BOOST_TEST(word.startsWith(QStringLiteral("No differences")), word.toStdString());
    w.grab().save(QStringLiteral("compare_window_no_differences.png"));

    // Close, and Escape.
    BOOST_TEST(w.btn_close->isVisible());
    QTest::mouseClick(w.btn_close, Qt::LeftButton);
    BOOST_TEST(!w.isVisible());
    BOOST_TEST(w.object_a() == nullptr);
    BOOST_TEST(w.renderer().drawable_products().empty());
    w.show_object(m.wall->tree_node);
    show_window(w);
    w.activateWindow();
    BOOST_TEST(QTest::qWaitForWindowActive(&w));
    BOOST_TEST(w.object_b() == m.wall->tree_node);
    QTest::keyClick(&w, Qt::Key_Escape);
    QApplication::processEvents();
    BOOST_TEST(!w.isVisible());
    BOOST_TEST(w.object_b() == nullptr);
}

// A model in a folder that takes no file: the export proposes the documents folder; a folder chosen
// there anyway is told and the dialog comes again, and the workbook goes where the second answer
// says.
BOOST_AUTO_TEST_CASE(an_export_of_a_model_in_a_read_only_folder_proposes_the_documents_folder) {
    trees_test::Scratch_Folder place("compare_read_only");
    const std::filesystem::path models = std::filesystem::path(place.file("models"));
    std::filesystem::create_directories(models);
    for (const char* name : {"compare_by_name_rev_1.ifc", "compare_by_name_rev_2.ifc"})
        std::filesystem::copy_file(
            trees_test::sample((std::string("opensourceBIM-TestFiles/") + name).c_str()), models / name);
    const Own_Home home(std::filesystem::path(place.file("home")));
    project_test::Revision_Pair m("compare_read_only_pair", (models / "compare_by_name_rev_1.ifc").string(),
                                  (models / "compare_by_name_rev_2.ifc").string());
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    const Unwritable_Folder locked(models);
    BOOST_TEST_REQUIRE(!locked.takes_files());
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    std::vector<std::string> offered;
    const std::filesystem::path documents = home.home / "Documents";
    w.choose_export_path = [&](const std::string& proposed) {
        offered.push_back(proposed);
        // First into the model's folder, as the user may insist; then where the dialog proposes.
        return offered.size() == 1 ? (models / "mine.xlsx").string() : proposed;
    };
    std::vector<std::string> opened;
    w.open_exported = [&](const std::string& written) { opened.push_back(written); };
    m.ui.clear_calls();
    click(w, w.btn_export);
    BOOST_TEST_REQUIRE(offered.size() == 2u);
    BOOST_TEST(std::filesystem::equivalent(std::filesystem::path(offered[0]).parent_path(), documents));
    BOOST_TEST(std::filesystem::path(offered[0]).filename().string() ==
               "compare_by_name_rev_1 - rev 0 - rev 1.xlsx");
    // The refused folder was told once, between the two dialogs.
    int told = 0;
    for (const Ui_Call& call : m.ui.calls())
        if (call.kind == "error_box") {
            ++told;
            BOOST_TEST(call.text.to_utf8().find(models.string()) != std::string::npos, call.text.to_utf8());
        }
    BOOST_TEST(told == 1);
    BOOST_TEST(std::filesystem::equivalent(std::filesystem::path(offered[1]).parent_path(), documents));
    BOOST_TEST(std::filesystem::path(offered[1]).filename().string() == "mine.xlsx");
    BOOST_TEST(std::filesystem::exists(documents / "mine.xlsx"));
    BOOST_TEST(!std::filesystem::exists(models / "mine.xlsx"));
    BOOST_TEST(opened == std::vector<std::string>{(documents / "mine.xlsx").string()});
    w.show_object(nullptr);
}

// The rows that hold an object's sets read "Properties" in the window's language, also where the
// language has no text for them (they showed their type code, "KV_PropertyBranch"); with every
// row shown, a name that side B shows whole shows whole on side A, the tree's side, after the
// tree's indent (side A cut "Element Specific" to "Element"); the captions of the header read
// whole ("Jednostka" over the unit's four digits showed "nośt").
struct Language_Row {
    const char* language;   // none: no language file
    const char* properties; // UTF-8
    const char* unit;
};
std::ostream& operator<<(std::ostream& os, const Language_Row& row) {
    return os << (row.language != nullptr ? row.language : "no language file");
}
const Language_Row language_rows[] = {{nullptr, "Properties", "Unit"},
                                      {"English", "Properties", "Unit"},
                                      {"Polski", "Właściwości", "Jednostka"}};

BOOST_DATA_TEST_CASE(the_rows_and_captions_read_whole_in_the_language_of_the_window,
                     boost::unit_test::data::make(language_rows), row) {
    struct Texts_Cleared {
        ~Texts_Cleared() { program_texts.clear(); }
    } cleared;
    program_texts.clear();
    if (row.language != nullptr)
        BOOST_TEST_REQUIRE(program_texts.load_file(
            UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + row.language + ".lang")));
    project_test::Revision_Pair m("compare_window_language",
                                  replacing("'Generic Wall/Shell 300'", "'Generic Wall/Shell 350'"));
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    click(w, w.btn_show_differences);
    BOOST_TEST(!w.show_only_differences());
    KV_tree_grid& grid = *w.grid;
    BOOST_TEST(visible_rows(grid) > 0);
    QFont bold = grid.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int name_a = grid.get_col_nr(1), name_b = grid.get_col_nr(4);
    int branches = 0, names = 0;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
        const auto* node = static_cast<const Prop_Tree_Node*>(grid.getNode(r));
        if (node == nullptr) continue;
        const QString a = grid.GetCellText(name_a, r);
        const QString b = grid.GetCellText(name_b, r);
        if (node->node_a != nullptr && node->node_a->type_code == KV_PropertyBranch) {
            ++branches;
            BOOST_TEST(a.toStdString() == row.properties);
            BOOST_TEST(b.toStdString() == row.properties);
        }
        if (a.isEmpty() || a != b || metrics.horizontalAdvance(b) + 8 > grid.ColWidths(name_b)) continue;
        ++names;
        BOOST_TEST(metrics.horizontalAdvance(a) + 4 <=
                       grid.ColWidths(name_a) - grid.GetNodeOffset(node, true),
                   a.toStdString() << " fits side A's name column");
    }
    BOOST_TEST(branches > 0);
    BOOST_TEST(names > 3);
    BOOST_TEST(grid.Columns[2].Caption.toStdString() == row.unit);
    for (int id = 1; id <= 6; ++id) {
        const QString& caption = grid.Columns[static_cast<std::size_t>(id)].Caption;
        BOOST_TEST(grid.FindColWidth(QString(), caption, 8) <= grid.ColWidths(grid.get_col_nr(id)),
                   caption.toStdString() << " reads whole");
    }
    w.grab().save(QStringLiteral("compare_window_language_%1.png")
                      .arg(QLatin1String(row.language != nullptr ? row.language : "none")));
}

namespace {

// An export onto a path that takes no file, in a language, answered Yes or No.
enum class Blocked_By { folder_in_the_way, missing_folder, full_disk };

struct Blocked_Export_Row {
    const char* language;
    Blocked_By blocked;
    bool yes;
    const char* question_before; // the message's text before and after the chosen path
    const char* question_after;
    const char* reason_before; // the reason's text before the chosen path and one of those after it
    std::vector<std::string> reasons_after;
    const char* answer; // the caption of the button pressed
};

std::ostream& operator<<(std::ostream& os, const Blocked_Export_Row& row) {
    return os << row.language << " " << static_cast<int>(row.blocked) << (row.yes ? " yes" : " no");
}

const Blocked_Export_Row blocked_export_rows[] = {
    {"English",
     Blocked_By::folder_in_the_way,
     true,
     "The file \"",
     "\" cannot be written. Another program may be using it.",
     "Cannot write ",
     {": Is a directory; the file there is kept"},
     "Yes"},
    {"Polski",
     Blocked_By::folder_in_the_way,
     false,
     "Nie można zapisać pliku \"",
     "\". Plik może być używany przez inny program.",
     "Nie można zapisać ",
     {": To jest katalog; dotychczasowy plik pozostaje bez zmian"},
     "Nie"},
    {"English",
     Blocked_By::missing_folder,
     false,
     "The file \"",
     "\" cannot be written. Another program may be using it.",
     "Cannot create a file beside ",
     {": No such file or directory"},
     "No"},
    {"Polski",
     Blocked_By::missing_folder,
     true,
     "Nie można zapisać pliku \"",
     "\". Plik może być używany przez inny program.",
     "Nie można utworzyć pliku obok ",
     {": Nie ma takiego pliku ani katalogu"},
     "Tak"},
    {"English",
     Blocked_By::full_disk,
     true,
     "The file \"",
     "\" cannot be written. Another program may be using it.",
     "Cannot write ",
     {": File too large"},
     "Yes"},
    {"Polski",
     Blocked_By::full_disk,
     false,
     "Nie można zapisać pliku \"",
     "\". Plik może być używany przez inny program.",
     "Nie można zapisać skoroszytu ",
     {": Plik jest za duży"},
     "Nie"},
};

// Answers the first message box that shows by its button of the given caption, as a user does.
struct Export_Box_Answerer {
    explicit Export_Box_Answerer(const char* caption, std::function<void()> before_answer)
        : caption_(caption), before_answer_(std::move(before_answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(20);
    }
    std::vector<std::string> texts;

private:
    void look() {
        auto* box = dynamic_cast<Tdlg_message*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        texts.push_back(box->message().to_utf8());
        QPushButton* pressed = nullptr;
        for (QPushButton* b : box->buttons())
            if (b->text() == QString::fromUtf8(caption_)) pressed = b;
        if (before_answer_) before_answer_();
        if (pressed == nullptr) {
            BOOST_TEST(false, "no button " << caption_);
            box->close();
            return;
        }
        QTest::mouseClick(pressed, Qt::LeftButton);
    }
    const char* caption_;
    std::function<void()> before_answer_;
    QTimer timer_;
};

} // namespace

// Found in use: an export that could not be written said only the file's name in its box, not
// why; the box's question whether to save under another name did nothing whichever the answer;
// and a disk that filled up was told of a temporary file the user never chose. The box names the
// chosen file and says why in the window's language; Yes opens the dialog again with the name
// that failed, No ends the export; no temporary file is left beside the chosen one. A disk that
// filled up is told by the system's reason, not by the workbook writer's words for it ("Zip
// generic error ZIP_ERRNO while creating the xlsx file", in English or in a translation).
BOOST_DATA_TEST_CASE(an_export_that_cannot_be_written_says_why_and_yes_asks_again,
                     boost::unit_test::data::make(blocked_export_rows), row) {
    struct Texts_Cleared {
        ~Texts_Cleared() {
            set_kv_text_callback(nullptr);
            program_texts.clear();
        }
    } cleared;
    BOOST_TEST_REQUIRE(program_texts.load_file(
        UnicodeString::from_utf8(std::string(TESSALINE_LANG_DIR "/") + row.language + ".lang")));
    set_kv_text_callback(get_program_text);

    project_test::Revision_Pair m("compare_blocked_export");
    BOOST_TEST_REQUIRE(m.wall != nullptr);
    Tfrm_ifc_compare w(nullptr);
    show_window(w);
    w.set_revision_mode(0x1FE);
    w.show_object(m.wall->tree_node);
    BOOST_TEST_REQUIRE(w.comparison_tree() != nullptr);

    const std::filesystem::path target_folder = m.folder.file("out");
    std::filesystem::create_directories(target_folder);
    std::filesystem::path blocked = target_folder / "comparison.xlsx";
    if (row.blocked == Blocked_By::folder_in_the_way) std::filesystem::create_directories(blocked);
    if (row.blocked == Blocked_By::missing_folder) blocked = target_folder / "missing" / "comparison.xlsx";
    const std::string written = (target_folder / "written.xlsx").string();

    std::optional<File_Size_Limit> full;
    if (row.blocked == Blocked_By::full_disk) full.emplace(4096);
    std::vector<std::string> offered;
    w.choose_export_path = [&](const std::string& proposed) {
        offered.push_back(proposed);
        return offered.size() == 1 ? blocked.string() : written;
    };
    std::vector<std::string> opened;
    w.open_exported = [&](const std::string& path) { opened.push_back(path); };
    Export_Box_Answerer answerer(row.answer, [&] { full.reset(); });
    click(w, w.btn_export);
    full.reset();

    const std::string chosen = blocked.string();
    BOOST_TEST_REQUIRE(answerer.texts.size() == 1u);
    const std::string& text = answerer.texts[0];
    BOOST_TEST_MESSAGE(text);
    BOOST_TEST(text.find(row.question_before + chosen + row.question_after) != std::string::npos, text);
    const std::string question = std::string(row.language) == "English"
                                     ? "\n\nDo you want to save the file under another name?"
                                     : "\n\nCzy chcesz zapisać plik pod inną nazwą?";
    BOOST_TEST(text.size() > question.size());
    BOOST_TEST(text.substr(text.size() - std::min(text.size(), question.size())) == question, text);
    // The reason stands between what failed and the question, in the window's language, and names
    // the chosen file.
    const bool reason_told =
        std::any_of(row.reasons_after.begin(), row.reasons_after.end(), [&](const std::string& after) {
            return text.find("\n\n" + (row.reason_before + chosen + after) + "\n\n") != std::string::npos;
        });
    BOOST_TEST(reason_told, text);
    BOOST_TEST(text.find(".tmp") == std::string::npos, text);

    if (row.yes) {
        // The dialog comes again with the name that failed, and the next export is written.
        BOOST_TEST_REQUIRE(offered.size() == 2u);
        BOOST_TEST(std::filesystem::path(offered[1]).filename() == blocked.filename());
        BOOST_TEST(std::filesystem::exists(written));
        BOOST_TEST(std::filesystem::file_size(written) > 1000u);
        // Only the workbook written is opened, not the one that failed.
        BOOST_TEST(opened == std::vector<std::string>{written});
    } else {
        BOOST_TEST(offered.size() == 1u);
        BOOST_TEST(!std::filesystem::exists(written));
        BOOST_TEST(opened.empty());
    }
    // Nothing is left in the folder but what was there and what was written.
    for (const auto& entry : std::filesystem::directory_iterator(target_folder))
        BOOST_TEST(entry.path().extension() != ".tmp", entry.path().string());
}

BOOST_AUTO_TEST_SUITE_END()
