// A plug-in's own object in the main window as the user sees it: a box a plug-in
// added beside the sample's wall is drawn in its colour after the plug-in's
// invalidate, is picked and selected by a click and measured like the wall; the
// model cache file the plug-in saves carries it; and when another model is opened
// nothing of it, or of the plug-in's walk over it, remains.
#include "geometry_test_support.h"
#include "plugin_window.h"
#include "plugins_test_support.h"

#include "../../plugin_framework/examples/selection_watch/selection_watch_state.h"
#include "../app/x_server_support.h"
#include "app/Ifc_view_3d.h"
#include "app/open_link.h"
#include "app/program_parts.h"
#include "controls/Kv_tree_grid.h"
#include "core/ifc_config.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/plugin_api.h"
#include "project/Storage_bim.h"
#include "render/central_cam.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "trees/ifc_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

std::string sample(const char* name) {
    return std::string(TESSALINE_SAMPLES_DIR) + "/" + name;
}

} // namespace

BOOST_AUTO_TEST_SUITE(user_objects_view, *boost::unit_test::precondition(On_X_Server()))

BOOST_AUTO_TEST_CASE(a_plugins_box_is_drawn_picked_measured_saved_and_goes_with_the_model) {
    Plugin_Window w;
    w.open(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    OpenGL::Vector3d lo, hi;
    wall->get_product()->get_bounding_box(lo, hi);
    // A 1 m box standing a metre beside the wall.
    const OpenGL::Vector3d box_lo{hi.x + 1, lo.y, lo.z}, box_hi{hi.x + 2, lo.y + 1, lo.z + 1};
    const std::uint64_t id = create_user_object(h, wall->get_object_id(), nullptr, u"plug-in box", nullptr);
    BOOST_TEST_REQUIRE(id != 0u);
    invalidate(h);
    const std::vector<plugin::Triangle_Record> triangles = box_triangles(box_lo, box_hi);
    const plugin::Colour_Record red{220, 30, 40, 255};
    BOOST_TEST_REQUIRE(add_geometry_user_object(h, id, triangles.data(), 12, &red) == 1);
    invalidate(h);
    Ifc_Product* made = w.container().find_object(id)->get_product();

    w.r().camera.reset_angles();
    w.r().zoom_to_products();
    const QImage picture = draw_complete_frame(w.r());
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    picture.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/user_object_box.png"));
    // The box's middle shows its red and picks the box.
    const QPoint at = w.pixel_of(OpenGL::Vector3d::scaled(box_lo + box_hi, 0.5));
    const QColor shown = picture.pixelColor(at);
    BOOST_TEST((shown.red() > 120 && shown.red() > 2 * shown.green() && shown.red() > 2 * shown.blue()),
               shown.red() << ',' << shown.green() << ',' << shown.blue());
    BOOST_TEST(w.r().pick_at_pixel(at.x(), at.y(), Mouse_Button::left, 0, true) == made);

    // The walk reads the colours the box is drawn in.
    BOOST_TEST_REQUIRE(first_geometry(h, id) == 1);
    plugin::Colour_Record face{}, edge{};
    get_geometry_color(h, &face, &edge);
    BOOST_TEST((face.red == 220 && face.green == 30 && face.blue == 40));
    BOOST_TEST((edge.red == 110 && edge.green == 15 && edge.blue == 20));

    // The pointer on the box: the plug-in hears of the hover, and has the wall shown as
    // hovered with it.
    auto* state_fn = reinterpret_cast<Selection_Watch_State_Fn>(
        library_symbol(w.container().loaded().front()->module, "selection_watch_state"));
    BOOST_TEST_REQUIRE(state_fn != nullptr);
    Selection_Watch_State& st = *state_fn();
    st.hover_extra = wall->get_object_id();
    QTest::mouseMove(w.window->view, at + QPoint(0, 2));
    QApplication::processEvents();
    QTest::mouseMove(w.window->view, at);
    QApplication::processEvents();
    BOOST_TEST(st.hovered_id == id);
    BOOST_TEST((w.r().hover_list == std::vector<Ifc_Product*>{made, wall->get_product()}),
               w.r().hover_list.size());
    st.hover_extra = 0;

    // A click selects it, and it measures as the box it is.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(w.window->view, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    BOOST_TEST(w.r().selected_nodes.count(made->tree_node) == 1u);
    // The plug-in heard of the click on its box: the point from the box's lowest corner, and
    // the normal of the face clicked.
    BOOST_TEST(st.clicked == 1);
    BOOST_TEST(st.clicked_id == id);
    for (double c : st.clicked_point)
        BOOST_TEST((c > -1e-6 && c < 1 + 1e-6), c);
    BOOST_TEST(std::fabs(std::fabs(st.clicked_normal[0]) + std::fabs(st.clicked_normal[1]) +
                         std::fabs(st.clicked_normal[2]) - 1) < 1e-6);
    BOOST_TEST(std::fabs(get_volume(h, id) - 1) < 1e-9);
    BOOST_TEST(std::fabs(get_total_area(h, id) - 6) < 1e-9);

    // A project container saved for the plug-in is a copy: the window keeps its file.
    const std::wstring current = w.window->current_file_name;
    const std::string container = w.folder.file("copy.TSF");
    BOOST_TEST(save_file_as(h, UnicodeString::from_utf8(container).c_str(), 0) == 1);
    BOOST_TEST(std::filesystem::exists(container));
    BOOST_TEST((w.window->current_file_name == current));

    // The model cache file the plug-in saves carries the box; no other mode writes one.
    const std::string cache = w.folder.file("with_box.tss");
    BOOST_TEST(save_file_as(h, UnicodeString::from_utf8(w.folder.file("other.tss")).c_str(), 2) == 0);
    BOOST_TEST(!std::filesystem::exists(w.folder.file("other.tss")));
    BOOST_TEST_REQUIRE(save_file_as(h, UnicodeString::from_utf8(cache).c_str(), 1) == 1);
    {
        std::ifstream in(cache, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Ifc_Tree read;
        const Cache_Read_Result result = read_model_cache_bytes(bytes.data(), bytes.size(), read);
        BOOST_TEST_REQUIRE(result.ok, result.error.to_utf8());
        BOOST_TEST(result.view.has_value());
        bool found = false;
        for (Smp_Node* n = read.first(); n != nullptr; n = n->next())
            if (const Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product())
                if (UnicodeString(p->get_global_id()) == UnicodeString(made->get_global_id()))
                    found = !p->solids.empty() && p->solids.front()->face_count == 12;
        BOOST_TEST(found);
        w.window->model()->make_current();
    }

    // A plane set by the plug-in cuts the view: the top of the wall goes, and shows again when
    // the plug-in takes its planes away.
    const OpenGL::Vector3d top{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, hi.z - 0.05 * (hi.z - lo.z)};
    const OpenGL::Vector3d middle = OpenGL::Vector3d{0, 0, (lo.z + hi.z) / 2} + coordinate_offset;
    const plugin::Cutting_Plane_Record plane{{0, 0, -1}, {middle.x, middle.y, middle.z}};
    w.window->deselect_all();
    draw_complete_frame(w.r());
    const QPoint top_pixel = w.pixel_of(top);
    BOOST_TEST(w.r().pick_at_pixel(top_pixel.x(), top_pixel.y(), Mouse_Button::left, 0, true) == wall->get_product());
    set_cutting_planes(h, &plane, 1);
    BOOST_TEST(w.r().view_options.cutting_planes.at(0).name.to_utf8() == "A");
    const QImage cut = draw_complete_frame(w.r());
    cut.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/user_object_cut.png"));
    BOOST_TEST(w.r().pick_at_pixel(top_pixel.x(), top_pixel.y(), Mouse_Button::left, 0, true) != wall->get_product());
    set_cutting_planes(h, nullptr, 0);
    draw_complete_frame(w.r());
    BOOST_TEST(w.r().pick_at_pixel(top_pixel.x(), top_pixel.y(), Mouse_Button::left, 0, true) == wall->get_product());

    // Another model: the box, the plug-in's walk and its clicked object go with the first.
    BOOST_TEST(first_geometry(h, id) == 1);
    w.open(sample("buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc"));
    BOOST_TEST(w.container().loaded().front()->user_object_ids.empty());
    BOOST_TEST(get_geometry(h, nullptr, 0) == 0);
    BOOST_TEST(get_volume(h, id) == 0.0);
    BOOST_TEST(w.r().last_click_product == nullptr);
    w.frame();
    w.r().control()->grabFramebuffer().save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/user_object_gone.png"));
}

// A user object the structure grid shows as a row, deleted by its plug-in: the grid's rows let
// go of it at once, before the plug-in's invalidate and before the grid next measures or paints
// its rows (hiding the panels, as set_grids_state(handle, 0) does, resizes the grid).
BOOST_AUTO_TEST_CASE(a_deleted_user_objects_row_goes_from_the_structure_grid_at_once) {
    Plugin_Window w;
    w.open(sample("buildingSMART-IFC4.3.x-sample-models/wall-extruded-solid.ifc"));
    plugin::PluginHolder* h = w.handle();
    Ifc_Tree_Node* wall = w.first_of(IfcWall);
    const std::uint64_t id = create_user_object(h, wall->get_object_id(), nullptr, u"plug-in box", nullptr);
    BOOST_TEST_REQUIRE(id != 0u);
    invalidate(h);
    Ifc_Tree_Node* made = w.container().find_object(id);
    BOOST_TEST_REQUIRE(made != nullptr);
    for (Smp_Node* n = wall; n != nullptr; n = n->parent())
        n->set_expanded(true);
    main_config->tree = CTT_STRUCTURE;
    w.window->arrange_tree_panel();
    KV_tree_grid& grid = *w.window->grid;
    BOOST_TEST_REQUIRE(grid.getRowFromNodesMap(made) >= 0);

    BOOST_TEST_REQUIRE(delete_user_object(h, id) == 1);
    // Every row is a node the model still has.
    std::unordered_set<const Smp_Node*> in_model;
    for (Smp_Node* n = w.window->model()->first(); n != nullptr; n = n->next())
        in_model.insert(n);
    for (int row = grid.FixedRows(); row < grid.RowCount(); ++row)
        if (const Smp_Node* node = grid.getNode(row)) BOOST_TEST(in_model.count(node) == 1u, "row " << row);
    BOOST_TEST(grid.getRowFromNodesMap(made) == -1);
    // The grid measures and paints its rows as the panels go and come back.
    set_grids_state(h, 0);
    QApplication::processEvents();
    set_grids_state(h, 1);
    grid.resize(grid.width() + 40, grid.height() + 40);
    grid.grab();
    invalidate(h);
    QApplication::processEvents();
    BOOST_TEST(get_grids_state(h) == 1);
}

BOOST_AUTO_TEST_SUITE_END()
