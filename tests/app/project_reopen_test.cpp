// A new user's project saved and opened again, over the same small building written in metres, in
// millimetres and in feet (the feet file as a building design program exports it, with a map
// conversion): a wall split by a plane put across it in the view comes back split where it was cut,
// objects hidden, see-through or coloured stay so while the project keeps its model cache, and the
// view's own planes and the selection are the view's, not the project's. The display unit system
// is the user's choice, whatever unit the file was written in, and lengths read the same in each.
#include "app_test_support.h"
#include "program_support.h"
#include "ribbon_click_support.h"
#include "screenshot_support.h"
#include "x_server_support.h"

#include "app/Ifc_view_3d.h"
#include "app/view_link.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/geometry/ifc_materials_ifc4.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "model/product/render_record.h"
#include "platform/forms/qt_strings.h"
#include "platform/forms/ribbon/bar_item.h"
#include "platform/forms/ribbon/ribbon.h"
#include "platform/forms/ribbon/ribbon_widgets.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "render/render_context.h"
#include "render/view_options.h"
#include "trees/ifc_tree.h"

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// One file unit: how the file declares its lengths and how many of them make a millimetre.
struct File_Unit {
    const char* name;
    const char* length_unit; // the STEP records of the length unit, the first one numbered #10
    double per_mm;
    bool map_conversion; // an IfcMapConversion written too, as exports in feet often carry one
};

std::ostream& operator<<(std::ostream& os, const File_Unit& u) {
    return os << u.name;
}

const File_Unit file_units[] = {
    {"metres", "#10=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n", 0.001, false},
    {"millimetres", "#10=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n", 1, false},
    {"feet",
     "#10=IFCCONVERSIONBASEDUNIT(#15,.LENGTHUNIT.,'FOOT',#16);\n"
     "#15=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
     "#16=IFCMEASUREWITHUNIT(IFCRATIOMEASURE(0.3048),#17);\n"
     "#17=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n",
     1 / 304.8, true},
};

// A wall 5 m long, 0.2 m thick and 3 m high standing on a slab 5 m by 4 m, 0.25 m thick, every
// length written in the unit.
std::string building_in(const File_Unit& unit) {
    const auto l = [&](double mm) {
        char text[64];
        std::snprintf(text, sizeof text, "%.12g", mm * unit.per_mm);
        std::string t = text;
        if (t.find_first_of(".e") == std::string::npos) t += ".";
        return t;
    };
    std::string s = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [ReferenceView]'),'2;1');\n"
                    "FILE_NAME('building.ifc','2027-01-02T00:00:00',(''),(''),'','','');\n"
                    "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n";
    s += unit.length_unit;
    s += "#11=IFCSIUNIT(*,.AREAUNIT.,$,.SQUARE_METRE.);\n#12=IFCSIUNIT(*,.VOLUMEUNIT.,$,.CUBIC_METRE.);\n"
         "#13=IFCSIUNIT(*,.PLANEANGLEUNIT.,$,.RADIAN.);\n#14=IFCUNITASSIGNMENT((#10,#11,#12,#13));\n"
         "#20=IFCCARTESIANPOINT((0.,0.,0.));\n#21=IFCDIRECTION((0.,0.,1.));\n#22=IFCDIRECTION((1.,0.,0.));\n"
         "#23=IFCAXIS2PLACEMENT3D(#20,#21,#22);\n"
         "#24=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#23,$);\n"
         "#25=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#24,$,.MODEL_VIEW.,$);\n"
         "#30=IFCPROJECT('2Xj8ZrZ0nB8fKq2b8d0001',$,'Sample project',$,$,$,$,(#24),#14);\n"
         "#40=IFCLOCALPLACEMENT($,#23);\n"
         "#41=IFCSITE('2Xj8ZrZ0nB8fKq2b8d0002',$,'Site',$,$,#40,$,$,.ELEMENT.,$,$,$,$,$);\n"
         "#42=IFCLOCALPLACEMENT(#40,#23);\n"
         "#43=IFCBUILDING('2Xj8ZrZ0nB8fKq2b8d0003',$,'Building',$,$,#42,$,$,.ELEMENT.,$,$,$);\n"
         "#44=IFCLOCALPLACEMENT(#42,#23);\n"
         "#45=IFCBUILDINGSTOREY('2Xj8ZrZ0nB8fKq2b8d0004',$,'Ground floor',$,$,#44,$,$,.ELEMENT.,0.);\n"
         "#50=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0005',$,$,$,#30,(#41));\n"
         "#51=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0006',$,$,$,#41,(#43));\n"
         "#52=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0007',$,$,$,#43,(#45));\n"
         "#60=IFCCARTESIANPOINT((0.,0.));\n#61=IFCDIRECTION((1.,0.));\n#62=IFCAXIS2PLACEMENT2D(#60,#61);\n";
    s += "#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Wall',#62," + l(5000) + "," + l(200) + ");\n";
    s += "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21," + l(3000) + ");\n";
    s += "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#64));\n#66=IFCPRODUCTDEFINITIONSHAPE($,$,(#65)"
         ");\n";
    s += "#67=IFCCARTESIANPOINT((" + l(2500) + "," + l(100) + ",0.));\n";
    s += "#68=IFCAXIS2PLACEMENT3D(#67,$,$);\n#69=IFCLOCALPLACEMENT(#44,#68);\n"
         "#70=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0008',$,'Wall A',$,$,#69,#66,$,.SOLIDWALL.);\n";
    s += "#80=IFCRECTANGLEPROFILEDEF(.AREA.,'Slab',#62," + l(5000) + "," + l(4000) + ");\n";
    s += "#81=IFCCARTESIANPOINT((0.,0.," + l(-250) + "));\n#82=IFCAXIS2PLACEMENT3D(#81,$,$);\n";
    s += "#83=IFCEXTRUDEDAREASOLID(#80,#82,#21," + l(250) + ");\n";
    s += "#84=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#83));\n#85=IFCPRODUCTDEFINITIONSHAPE($,$,(#84)"
         ");\n";
    s += "#86=IFCCARTESIANPOINT((" + l(2500) + "," + l(2000) + ",0.));\n";
    s += "#87=IFCAXIS2PLACEMENT3D(#86,$,$);\n#88=IFCLOCALPLACEMENT(#44,#87);\n"
         "#89=IFCSLAB('2Xj8ZrZ0nB8fKq2b8d0009',$,'Floor slab',$,$,#88,#85,$,.FLOOR.);\n"
         "#90=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0010',$,$,$,(#70,#89),#45);\n";
    if (unit.map_conversion)
        s += "#100=IFCPROJECTEDCRS('EPSG:2263',$,$,$,$,$,$);\n"
             "#101=IFCMAPCONVERSION(#24,#100,984000.,205000.,33.,1.,0.,1.);\n";
    s += "ENDSEC;\nEND-ISO-10303-21;\n";
    return s;
}

// The silent services, with the save dialog answered by the path the test chose.
struct Saving_Ui : Recording_Ui_Services {
    std::string save_path;
    UnicodeString choose_save_path(const UnicodeString& name, const UnicodeString& extension) override {
        Recording_Ui_Services::choose_save_path(name, extension);
        return UnicodeString::from_utf8(save_path);
    }
};

std::wstring wide_path(const std::string& s) {
    return QString::fromStdString(s).toStdWString();
}

// The main window on the screen with settings in memory, as a new user's are.
struct Reopen_Window {
    Reopen_Window() : arguments({"-ignore_GPU"}) {
        main_config = &settings;
        window = std::make_unique<Tfrm_ifc_view>();
        window->resize(1100, 750);
        window->show();
        BOOST_TEST_REQUIRE(QTest::qWaitForWindowExposed(window.get()));
        (void)QTest::qWaitFor([&] { return r().render() != nullptr && w().view->isVisible(); }, 60000);
    }
    ~Reopen_Window() {
        window->close_model();
        window.reset();
        main_config = nullptr;
    }
    Tfrm_ifc_view& w() { return *window; }
    IfcRenderer& r() { return window->renderer(); }
    const ViewOptions& vo() { return r().view_options; }

    // The building in the unit, written to the test's folder and opened from there.
    void open_building(const File_Unit& unit) {
        const std::string path = folder.file((std::string(unit.name) + ".ifc").c_str());
        std::ofstream(path, std::ios::binary) << building_in(unit);
        BOOST_TEST_REQUIRE(w().open_file(wide_path(path)));
        look();
    }
    void look() {
        r().camera.reset_angles();
        r().zoom_to_products();
        frame();
    }
    QImage frame() { return draw_complete_frame(r()); }
    QPoint pixel_of(const OpenGL::Vector3d& p) { return view_pixel_of(r(), p); }

    // The product of the open model with that GlobalId.
    Ifc_Product* product(const char* global_id) {
        for (Smp_Node* n = w().model()->first(); n != nullptr; n = n->next())
            if (auto* node = static_cast<Ifc_Tree_Node*>(n);
                node->get_product() != nullptr && node->get_global_id() != nullptr &&
                QString::fromUtf16(node->get_global_id()) == QLatin1String(global_id))
                return node->get_product();
        return nullptr;
    }
    Ifc_Product* wall() { return product("2Xj8ZrZ0nB8fKq2b8d0008"); }
    Ifc_Product* slab() { return product("2Xj8ZrZ0nB8fKq2b8d0009"); }
    // The point of the product's face towards the viewer at fractions of its length and height.
    OpenGL::Vector3d on_front(Ifc_Product& p, double along, double up) {
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(p.get_mesh_bounds(lo, hi));
        return {lo.x + along * (hi.x - lo.x), lo.y, lo.z + up * (hi.z - lo.z)};
    }

    // The point of the product's top face at fractions of its length and depth.
    OpenGL::Vector3d on_top(Ifc_Product& p, double along, double across) {
        OpenGL::Vector3d lo, hi;
        BOOST_TEST_REQUIRE(p.get_mesh_bounds(lo, hi));
        return {lo.x + along * (hi.x - lo.x), lo.y + across * (hi.y - lo.y), hi.z};
    }
    void click_view(const QPoint& at) { click_view_apart(w().view, at); }
    // The command's button on the ribbon, clicked where it shows.
    void click(const char* name) {
        click_ribbon_item(w(), name);
        QApplication::processEvents();
    }
    // A cut along Z chosen from the add-plane menu, then a click on the point.
    void cut_z_at(const OpenGL::Vector3d& point) {
        w().ribbon->set_active_tab(QStringLiteral("tab_sections"));
        w().item("btn_cut_z").trigger();
        frame();
        const QPoint at = pixel_of(point);
        QTest::mouseMove(w().view, at);
        QApplication::processEvents();
        frame();
        click_view(at);
    }
    // Clicks into the plane offset edit, types over what it shows and leaves it with Enter.
    void type_plane_offset(const QString& text) {
        auto* edit = w().ribbon->findChild<QLineEdit*>(QStringLiteral("edt_plane_offset_text"));
        BOOST_TEST_REQUIRE(edit != nullptr);
        BOOST_TEST_REQUIRE(edit->isEnabled());
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }
    QString offset_unit() {
        auto* unit = w().ribbon->findChild<QLabel*>(QStringLiteral("lbl_plane_offset_unit"));
        BOOST_TEST_REQUIRE(unit != nullptr);
        return unit->text();
    }

    Saving_Ui ui;
    Scoped_Ui_Services scope{ui};
    Scoped_Arguments arguments;
    Ifc_Config settings{UnicodeString()};
    std::unique_ptr<Tfrm_ifc_view> window;
    Test_Folder folder;
};

struct Part_Box {
    OpenGL::Vector3d lo, hi;
    bool transparent = false;
    Explicit_Colour colour;
};

// The boxes of the product's split parts, lowest first.
std::vector<Part_Box> part_boxes(Ifc_Product& p) {
    std::vector<Part_Box> boxes;
    for (Smp_Node* c = p.tree_node->first_child(); c != nullptr; c = c->next_sibling())
        if (Ifc_Product* part = static_cast<Ifc_Tree_Node*>(c)->get_product(); part && part->split_part) {
            Part_Box b;
            b.transparent = part->tree_node->is_transparent();
            b.colour = part->face_override;
            if (part->get_mesh_bounds(b.lo, b.hi)) boxes.push_back(b);
        }
    std::sort(boxes.begin(), boxes.end(),
              [](const Part_Box& a, const Part_Box& b) { return a.lo.z < b.lo.z; });
    return boxes;
}

double gap_between(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return (a - b).length();
}

struct Reopen_Row {
    File_Unit unit;
    bool model_cache; // the setting use_geometry_cache
};

std::ostream& operator<<(std::ostream& os, const Reopen_Row& row) {
    return os << row.unit.name << (row.model_cache ? ", with its model cache" : ", without a model cache");
}

std::vector<Reopen_Row> reopen_rows() {
    std::vector<Reopen_Row> rows;
    for (const File_Unit& u : file_units)
        for (bool cache : {true, false})
            rows.push_back({u, cache});
    return rows;
}

} // namespace

BOOST_AUTO_TEST_SUITE(project_reopen_gl, *boost::unit_test::precondition(On_X_Server()) *
                                             boost::unit_test::fixture<Gpu_Warning_Taken>())

// Found by a new user: the plane put across the wall was gone when the saved project was opened
// again. The view's planes are the view's and go with the model that closes, as the selection does;
// what a project keeps of a cut is the split made by it, which cuts the wall again at the same
// height when the project opens, from its model cache or from its files.
BOOST_DATA_TEST_CASE(a_wall_split_by_a_plane_comes_back_split_where_it_was_cut, bdata::make(reopen_rows()),
                     row) {
    Reopen_Window s;
    s.settings.use_geometry_cache = row.model_cache;
    s.open_building(row.unit);
    Ifc_Product* wall = s.wall();
    Ifc_Product* slab = s.slab();
    BOOST_TEST_REQUIRE((wall != nullptr && slab != nullptr));
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(wall->get_mesh_bounds(lo, hi));
    // Whatever the file's unit, the wall is 5 m long and 3 m high.
    BOOST_TEST(hi.x - lo.x == 5.0, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(hi.z - lo.z == 3.0, boost::test_tools::tolerance(1e-6));

    s.cut_z_at(s.on_front(*wall, 0.5, 0.5));
    BOOST_TEST_REQUIRE(s.vo().cutting_planes.size() == 1u);
    s.w().view_link().set_interaction_mode(0);
    s.frame();
    s.click_view(s.pixel_of(s.on_front(*wall, 0.5, 0.25)));
    BOOST_TEST_REQUIRE(s.r().selected_nodes.count(wall->tree_node) == 1u);
    s.click("btn_split_selected");
    BOOST_TEST_REQUIRE(wall->split);
    std::vector<Part_Box> cut = part_boxes(*wall);
    BOOST_TEST_REQUIRE(cut.size() == 2u);
    // The cut is where the plane was put: both parts meet at its height.
    const double cut_z = s.vo().cutting_planes[0].point.z;
    BOOST_TEST(cut[0].hi.z == cut_z, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(cut[1].lo.z == cut_z, boost::test_tools::tolerance(1e-6));

    // The lower part, kept by the plane, made see-through; the slab, chosen by a click on its top,
    // hidden.
    s.frame();
    s.click_view(s.pixel_of(s.on_front(*wall, 0.5, 0.25)));
    BOOST_TEST_REQUIRE(s.r().selected_nodes.size() == 1u);
    s.click("btn_selected_alpha");
    // The upper part coloured red, as a plug-in colours an object (the window has no command of
    // its own for it).
    for (Smp_Node* c = wall->tree_node->first_child(); c != nullptr; c = c->next_sibling())
        if (Ifc_Product* part = static_cast<Ifc_Tree_Node*>(c)->get_product(); part && part->split_part) {
            OpenGL::Vector3d plo, phi;
            if (part->get_mesh_bounds(plo, phi) && plo.z > lo.z + 0.1)
                part->face_override = Explicit_Colour{1, {200, 30, 30, 255}, 0};
        }
    cut = part_boxes(*wall);
    BOOST_TEST_REQUIRE((cut[0].transparent && !cut[1].transparent));
    BOOST_TEST_REQUIRE((!cut[0].colour.present && cut[1].colour.present));
    s.frame();
    s.click_view(s.pixel_of(s.on_top(*slab, 0.5, 0.6)));
    BOOST_TEST_REQUIRE(s.r().selected_nodes.count(slab->tree_node) == 1u);
    s.click("btn_hide_selected");
    BOOST_TEST_REQUIRE(!slab->tree_node->is_visible());

    s.ui.save_path = s.folder.file("building.TSF");
    s.click("btn_save_project_as");
    BOOST_TEST_REQUIRE(s.w().opened_file_kind == model_kind_tsf);
    // Another model, then the project again from the recent files.
    s.open_building(std::string(row.unit.name) == file_units[0].name ? file_units[1] : file_units[0]);
    BOOST_TEST_REQUIRE(s.w().open_recent_file(wide_path(s.folder.file("building.TSF"))));
    BOOST_TEST_REQUIRE(s.w().opened_file_kind == model_kind_tsf);

    wall = s.wall();
    slab = s.slab();
    BOOST_TEST_REQUIRE((wall != nullptr && slab != nullptr));
    BOOST_TEST_REQUIRE(wall->split);
    const std::vector<Part_Box> again = part_boxes(*wall);
    BOOST_TEST_REQUIRE(again.size() == cut.size());
    for (std::size_t i = 0; i < cut.size(); ++i) {
        BOOST_TEST(gap_between(again[i].lo, cut[i].lo) < 1e-6, "part " << i);
        BOOST_TEST(gap_between(again[i].hi, cut[i].hi) < 1e-6, "part " << i);
    }
    // Hidden and see-through objects are kept in the model cache; a project saved without one
    // opens its files with everything shown as the files show it.
    BOOST_TEST(slab->tree_node->is_visible() == !row.model_cache);
    BOOST_TEST(again[0].transparent == row.model_cache);
    BOOST_TEST(!again[1].transparent);
    BOOST_TEST(!again[0].colour.present);
    BOOST_TEST(again[1].colour.present == row.model_cache);
    if (row.model_cache) BOOST_TEST((again[1].colour.colour == OpenGL::Color{200, 30, 30, 255}));
    BOOST_TEST(s.vo().cutting_planes.empty());
    BOOST_TEST(s.r().selected_nodes.empty());
    s.look();
    // The upper part, no longer under a plane, shows in its colour where the cache kept it.
    Ifc_Product* upper = nullptr;
    for (Smp_Node* c = wall->tree_node->first_child(); c != nullptr; c = c->next_sibling())
        if (Ifc_Product* part = static_cast<Ifc_Tree_Node*>(c)->get_product(); part && part->split_part) {
            OpenGL::Vector3d plo, phi;
            if (part->get_mesh_bounds(plo, phi) && plo.z > lo.z + 0.1) upper = part;
        }
    BOOST_TEST_REQUIRE(upper != nullptr);
    const QPoint on_upper = s.pixel_of(s.on_front(*upper, 0.5, 0.5));
    const QImage picture = s.frame();
    const QColor shown = picture.pixelColor(on_upper);
    BOOST_TEST((shown.red() > shown.green() + 60) == row.model_cache,
               "shows " << shown.red() << "," << shown.green() << "," << shown.blue());
    QDir().mkpath(QStringLiteral("screenshots"));
    picture.save(QStringLiteral("screenshots/project_reopened_split_%1%2.png")
                     .arg(QString::fromLatin1(row.unit.name), row.model_cache ? "_cache" : ""));
}

struct Unit_System_Row {
    const char* button; // the unit system the user chose, by its ribbon button; none for a new user
    const char* down;   // the button down after any file opens
    const char* symbol; // the length unit the plane offset reads in
    double metres_per_unit;
};

std::ostream& operator<<(std::ostream& os, const Unit_System_Row& row) {
    return os << (row.button != nullptr ? row.button : "a new user");
}

const Unit_System_Row unit_system_rows[] = {
    {nullptr, "btn_metric_system", "[m]", 1},
    {"btn_metric_system_milli", "btn_metric_system_milli", "[mm]", 0.001},
    {"btn_imperial_units", "btn_imperial_units", "[ft]", 0.3048},
};

// Found by a new user: a building export in feet opened with lengths shown in metres. The display
// unit system is the user's setting, metric until changed, and opening a file of any unit keeps
// it; what changes with the file is only how its lengths are read, so that a plane moved by one
// unit of the display moves by the same length in each file.
BOOST_DATA_TEST_CASE(the_display_unit_system_is_the_users_whatever_the_files_unit,
                     bdata::make(unit_system_rows) * bdata::make(file_units), row, unit) {
    Reopen_Window s;
    if (row.button != nullptr) s.w().item(row.button).trigger();
    s.open_building(unit);
    BOOST_TEST(s.w().item(row.down).Down());
    for (const char* other : {"btn_metric_system", "btn_metric_system_milli", "btn_imperial_units"})
        if (std::string(other) != row.down) BOOST_TEST(!s.w().item(other).Down(), other);
    Ifc_Product* wall = s.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    s.cut_z_at(s.on_front(*wall, 0.5, 0.5));
    BOOST_TEST_REQUIRE(s.vo().cutting_planes.size() == 1u);
    BOOST_TEST(s.offset_unit() == QString::fromLatin1(row.symbol));
    s.type_plane_offset(QStringLiteral("1"));
    const double at_one = s.vo().cutting_planes[0].point.z;
    s.type_plane_offset(QStringLiteral("2"));
    const double at_two = s.vo().cutting_planes[0].point.z;
    BOOST_TEST(std::fabs(at_two - at_one) == row.metres_per_unit, boost::test_tools::tolerance(1e-9));
}

// The feet export's map conversion is read (its offset kept for the model) and moves nothing: the
// model is shown, measured and cut in the file's own coordinates, as the other files are.
BOOST_AUTO_TEST_CASE(a_map_conversion_moves_nothing_the_view_shows) {
    Reopen_Window s;
    std::vector<Part_Box> boxes;
    for (const File_Unit& unit : file_units) {
        s.open_building(unit);
        Ifc_Product* wall = s.wall();
        BOOST_TEST_REQUIRE(wall != nullptr);
        Part_Box b;
        BOOST_TEST_REQUIRE(wall->get_mesh_bounds(b.lo, b.hi));
        // The view's coordinates are the file's less the model's centre.
        b.lo = b.lo + global_model_offset;
        b.hi = b.hi + global_model_offset;
        boxes.push_back(b);
        if (unit.map_conversion)
            BOOST_TEST((map_offset == OpenGL::Vector3d(984000, 205000, 33)));
        else
            BOOST_TEST((map_offset == OpenGL::Vector3d(0, 0, 0)));
    }
    for (const Part_Box& b : boxes) {
        BOOST_TEST(gap_between(b.lo, OpenGL::Vector3d(0, 0, 0)) < 1e-6);
        BOOST_TEST(gap_between(b.hi, OpenGL::Vector3d(5, 0.2, 3)) < 1e-6);
    }
}

BOOST_AUTO_TEST_SUITE_END()
