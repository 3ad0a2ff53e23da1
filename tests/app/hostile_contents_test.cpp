// Files of sound syntax whose contents lie or explode, added in the window to a model that is
// open: numbers past what a building needs (coordinates of 1E308, a depth of 1E300, a length unit
// of a light year or of nothing, operators scaling by 0 or 1E200), numbers written as no real is,
// and counts that multiply (nested mapped items, a polyline of a million points, a property set of
// 200,000 properties, a text of 10 MB). Each file is the small building with such records put in.
// The load leaves out what cannot be had and names it, or refuses the file in a box naming it; the
// model open before stays drawn, and the view's box and camera stay finite.
#include "app/Ifc_view_3d.h"
#include "app_test_support.h"
#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "file_dialog_support.h"
#include "hostile_window_support.h"
#include "platform/forms/ribbon/bar_item.h"
#include "program_support.h"
#include "render/central_cam.h"
#include "render/ifc_renderer.h"
#include "render/opengl_control.h"
#include "sample_window_support.h"
#include "screenshot_support.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "x_server_support.h"

#include <QtCore/QDir>

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

namespace bdata = boost::unit_test::data;

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string open_first =
    std::string(TESSALINE_SAMPLES_DIR) + "/opensourceBIM-TestFiles/compare_by_name_rev_1.ifc";
const std::string building = read_whole(std::string(TESSALINE_SOURCE_DIR) + "/samples/small_building.ifc");

// The small building with its first record text old replaced by new.
std::string building_with(const std::string& old, const std::string& replacement) {
    std::string text = building;
    const std::size_t at = text.find(old);
    BOOST_TEST_REQUIRE(at != std::string::npos, old);
    text.replace(at, old.size(), replacement);
    return text;
}

// The small building with records added at the end of its data.
std::string building_and(const std::string& records) {
    return building_with("ENDSEC;\nEND-ISO", records + "ENDSEC;\nEND-ISO");
}

const std::string wall_origin = "#67=IFCCARTESIANPOINT((2500.,100.,0.));";
const std::string wall_extrusion = "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,3000.);";
const std::string wall_record = "#70=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0008',#5,'Wall A',$,$,#69,#66,";

// The length unit converted from the metre by factor.
std::string length_unit_of(const std::string& factor) {
    return building_with(
        "#10=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);",
        "#9=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#7=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
        "#8=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(" +
            factor + "),#9);\n#10=IFCCONVERSIONBASEDUNIT(#7,.LENGTHUNIT.,'UNIT',#8);");
}

// The wall's body mapped once through an operator of the given scale.
std::string wall_mapped_by_scale(const std::string& scale) {
    return building_with(
        wall_record,
        "#200=IFCREPRESENTATIONMAP(#23,#65);\n#201=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20," + scale +
            ",$);\n#202=IFCMAPPEDITEM(#200,#201);\n"
            "#203=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#202));\n"
            "#204=IFCPRODUCTDEFINITIONSHAPE($,$,(#203));\n"
            "#70=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0008',#5,'Wall A',$,$,#69,#204,");
}

// The wall's body mapped fan times on each of levels nested maps: fan^levels copies of a few KB.
std::string wall_mapped_nested(int levels, int fan) {
    std::string records = "#400=IFCREPRESENTATIONMAP(#23,#65);\n";
    int id = 401, below = 400, shape = 0;
    for (int level = 0; level < levels; ++level) {
        std::string items;
        for (int k = 0; k < fan; ++k) {
            records +=
                "#" + std::to_string(id) + "=IFCCARTESIANPOINT((" + std::to_string(k * 6000) + ".,0.,0.));\n";
            records += "#" + std::to_string(id + 1) + "=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#" +
                       std::to_string(id) + ",1.,$);\n";
            records += "#" + std::to_string(id + 2) + "=IFCMAPPEDITEM(#" + std::to_string(below) + ",#" +
                       std::to_string(id + 1) + ");\n";
            items += (items.empty() ? "#" : ",#") + std::to_string(id + 2);
            id += 3;
        }
        shape = id++;
        records += "#" + std::to_string(shape) +
                   "=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(" + items + "));\n";
        below = id++;
        records +=
            "#" + std::to_string(below) + "=IFCREPRESENTATIONMAP(#23,#" + std::to_string(shape) + ");\n";
    }
    records +=
        "#" + std::to_string(id) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" + std::to_string(shape) + "));\n";
    std::string text = building_and(records);
    const std::string wall =
        "#70=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0008',#5,'Wall A',$,$,#69,#" + std::to_string(id) + ",";
    text.replace(text.find(wall_record), wall_record.size(), wall);
    return text;
}

// The wall's profile outlined by a polyline of count points, every one the same record.
std::string wall_of_polyline_points(int count) {
    std::string points = "#60";
    points.reserve(4u * static_cast<std::size_t>(count));
    for (int i = 1; i < count; ++i)
        points += ",#60";
    return building_with(wall_extrusion, "#300=IFCPOLYLINE((" + points +
                                             "));\n#301=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,'P',#300);\n"
                                             "#64=IFCEXTRUDEDAREASOLID(#301,#23,#21,3000.);");
}

// A property set of count properties on the wall.
std::string wall_with_properties(int count) {
    std::string records, members;
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(1000 + i);
        records += "#" + id + "=IFCPROPERTYSINGLEVALUE('P" + std::to_string(i) + "',$,IFCLABEL('v" +
                   std::to_string(i) + "'),$);\n";
        members += (i == 0 ? "#" : ",#") + id;
    }
    records += "#999=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0099',#5,'Pset_Many',$,(" + members + "));\n";
    records += "#998=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0098',#5,$,$,(#70),#999);\n";
    return building_and(records);
}

struct Contents_Row {
    const char* what;
    std::function<std::string()> text;
    bool refused;
    const char* said; // a part of what the load's boxes say, or null
};
std::ostream& operator<<(std::ostream& out, const Contents_Row& row) {
    return out << row.what;
}

const Contents_Row contents_rows[] = {
    {"a wall placed at 1E308",
     [] { return building_with(wall_origin, "#67=IFCCARTESIANPOINT((1.E308,-1.E308,1.E308));"); }, false,
     "'Wall A' is placed at coordinates out of range"},
    // Its length's square passed the largest double, and the wall was left out without a word.
    {"a wall extruded 1E300 long",
     [] { return building_with(wall_extrusion, "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,1.E300);"); }, false,
     "'Wall A' reaches coordinates out of range"},
    {"a wall extruded 1E200 long",
     [] { return building_with(wall_extrusion, "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,1.E200);"); }, false,
     "'Wall A' reaches coordinates out of range"},
    // Refused with the whole file once; the number is read as none and its record named.
    {"a real of 1E999", [] { return building_with(wall_origin, "#67=IFCCARTESIANPOINT((1.E999,100.,0.));"); },
     false, "its number 1.E999 lies beyond what a number of its kind holds"},
    {"NaN written as a real",
     [] { return building_with(wall_origin, "#67=IFCCARTESIANPOINT((NAN,100.,0.));"); }, true,
     "#67=IFCCARTESIANPOINT((NAN"},
    {"Inf written as a depth",
     [] { return building_with(wall_extrusion, "#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,INF);"); }, true,
     "#64=IFCEXTRUDEDAREASOLID"},
    {"a circle of radius 1E-300",
     [] {
         return building_with("#63=IFCRECTANGLEPROFILEDEF(.AREA.,'Wall 5000 x 200',#62,5000.,200.);",
                              "#63=IFCCIRCLEPROFILEDEF(.AREA.,'Wall',#62,1.E-300);");
     },
     false, nullptr},
    {"a length unit of no length", [] { return length_unit_of("0."); }, false, "by a factor of 0"},
    {"a length unit of minus a metre", [] { return length_unit_of("-1."); }, false, "by a factor of -1"},
    {"a length unit of a light year", [] { return length_unit_of("9.4607304725808E15"); }, false,
     "'Wall A' reaches coordinates out of range"},
    {"a length unit of 1E-300 m", [] { return length_unit_of("1.E-300"); }, false, nullptr},
    {"a map scaled by 0", [] { return wall_mapped_by_scale("0."); }, false, nullptr},
    {"a map scaled by -1", [] { return wall_mapped_by_scale("-1."); }, false, nullptr},
    {"a map scaled by 1E200", [] { return wall_mapped_by_scale("1.E200"); }, false,
     "'Wall A' reaches coordinates out of range"},
    {"maps nested to 16 million copies", [] { return wall_mapped_nested(8, 8); }, false,
     "more than the 100000 one object may place"},
    // Its points, all one, make no faces: the wall is named for them, and took no faces from
    // those the file's swept solids may have together, the slab beside it is built. Charged for a
    // million points, it left the slab "not built" when its worker reached the budget first.
    {"a polyline of a million points of one record", [] { return wall_of_polyline_points(1000000); }, false,
     "'Wall A' has no faces"},
    {"a property set of 200,000 properties", [] { return wall_with_properties(200000); }, false, nullptr},
    {"a property text of 10 MB",
     [] { return building_with("IFCIDENTIFIER('W-01')", "IFCTEXT('" + std::string(10u << 20, 'x') + "')"); },
     false, nullptr},
};

bool finite_vector(const OpenGL::Vector3d& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every number of the camera that the view projects with.
void check_camera(const CentralCam& camera) {
    BOOST_TEST(finite_vector(camera.position));
    BOOST_TEST(finite_vector(camera.centre));
    BOOST_TEST(std::isfinite(camera.scale));
    BOOST_TEST(camera.scale > 0);
    BOOST_TEST(std::isfinite(camera.near_plane));
    BOOST_TEST(std::isfinite(camera.far_plane));
    BOOST_TEST(camera.near_plane < camera.far_plane);
    for (double m : camera.modelview)
        BOOST_TEST(std::isfinite(m));
}

// Draws the view until its frame is whole, as the window system's repaints would.
void draw_contents_frame(IfcRenderer& renderer) {
    renderer.redraw(false);
    for (int i = 0; i < 400 && !renderer.frame.is_complete(); ++i)
        renderer.control()->grabFramebuffer();
}

std::string file_name_of(const char* what) {
    std::string name;
    for (const char* c = what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name + ".ifc";
}

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_contents, *boost::unit_test::precondition(On_X_Server()) *
                                            boost::unit_test::fixture<Gpu_Warning_Taken>())

BOOST_DATA_TEST_CASE(a_file_whose_contents_lie_is_added_with_what_is_wrong_named_and_the_view_finite,
                     bdata::make(contents_rows), row) {
    Test_Folder dir;
    const std::string name = file_name_of(row.what);
    const std::string path = (dir.path / name).string();
    std::ofstream(path, std::ios::binary) << row.text();
    Hostile_Window run;
    Tfrm_ifc_view& w = *run.window;
    BOOST_TEST_REQUIRE(w.open_file(QString::fromStdString(open_first).toStdWString()));
    Ifc_Tree* model = w.model();
    const std::size_t drawn = w.renderer().drawable_products().size();
    BOOST_TEST_REQUIRE(drawn > 0u);
    run.ui.clear_calls();
    answer_file_dialog(path);
    w.item("btn_add_ifc").trigger();
    const std::string said = run.ui.said();
    BOOST_TEST_MESSAGE(row.what << ": " << said);
    BOOST_TEST_REQUIRE(w.model() == model);
    BOOST_TEST(model->files.count() == (row.refused ? 1u : 2u));
    if (row.refused) BOOST_TEST(said.find(name) != std::string::npos, said);
    if (row.said != nullptr) BOOST_TEST(said.find(row.said) != std::string::npos, said);
    // The model open before is drawn as it was, beside what the file held.
    BOOST_TEST(w.renderer().drawable_products().size() >= drawn);
    IfcRenderer& renderer = w.renderer();
    OpenGL::Vector3d lo, hi;
    BOOST_TEST_REQUIRE(renderer.products_box(lo, hi));
    BOOST_TEST((finite_vector(lo) && finite_vector(hi)),
               lo.x << " " << lo.y << " " << lo.z << " / " << hi.x << " " << hi.y << " " << hi.z);
    BOOST_TEST_REQUIRE(renderer.scene_bounds(lo, hi));
    BOOST_TEST((finite_vector(lo) && finite_vector(hi)));
    check_camera(renderer.camera);
    // "Show all" fits the view to what is drawn, and frames are drawn from a camera still finite.
    renderer.zoom_to_products();
    check_camera(renderer.camera);
    draw_contents_frame(renderer);
    const QImage picture = renderer.control()->grabFramebuffer();
    QDir().mkpath(QStringLiteral(TESSALINE_SCREENSHOT_DIR));
    picture.save(QStringLiteral(TESSALINE_SCREENSHOT_DIR "/hostile_contents_") +
                 QString::fromStdString(name).replace(QStringLiteral(".ifc"), QStringLiteral(".png")));
    check_camera(renderer.camera);
}

BOOST_AUTO_TEST_SUITE_END()
