// One small building written in feet, inches, millimetres and metres, its site placed near the
// origin or millions of metres from it and turned: the model the viewer builds is the same
// building in metres wherever and in whatever unit the file put it, and two files of it in
// different units opened together lie on each other.
#include "comparing_services.h"
#include "length_unit_files.h"
#include "property_test_support.h"
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/revisions.h"

#include "model/core/ifc_units.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

constexpr double foot_m = 0.3048;

struct Unit_Row {
    const char* name;
    double metres;           // one file unit in metres
    const char* assignment;  // the IFC records of the length unit, #6 the unit
    const char* volume_text; // the unit shown with volumes, the file giving none
    double cubic_metres;     // one such volume unit in cubic metres
};

const Unit_Row unit_rows[] = {
    {"foot", foot_m,
     "#60=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#61=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
     "#62=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.3048),#60);\n"
     "#6=IFCCONVERSIONBASEDUNIT(#61,.LENGTHUNIT.,'FOOT',#62);\n",
     "ft\u00b3", foot_m* foot_m* foot_m},
    {"inch", 0.0254,
     "#60=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#61=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n"
     "#62=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(0.0254),#60);\n"
     "#6=IFCCONVERSIONBASEDUNIT(#61,.LENGTHUNIT.,'INCH',#62);\n",
     "in\u00b3", 0.0254 * 0.0254 * 0.0254},
    {"mm", 0.001, "#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n", "m3", 1.0},
    {"m", 1.0, "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n", "m3", 1.0},
};

std::ostream& operator<<(std::ostream& out, const Unit_Row& row) {
    return out << row.name;
}

struct Place_Row {
    double x, y, z;  // the site's placement in metres
    double turn_deg; // the site's turn about the vertical
};

const Place_Row place_rows[] = {
    {0, 0, 0, 0},
    {1e5, 2e5, 30, 0},
    {5e6, 7e6, 100, 0},
    {5e6, 7e6, 100, 30},
};

std::ostream& operator<<(std::ostream& out, const Place_Row& row) {
    return out << "site at " << row.x << "," << row.y << "," << row.z << " turned " << row.turn_deg;
}

// A storey with one wall of 10 ft by 0.5 ft by 10 ft along its x axis, written in the unit.
std::string building_text(const Unit_Row& unit, const Place_Row& place, double wall_shift_m = 0) {
    const auto len = [&](double metres) { return step_real(metres / unit.metres); };
    std::string t = trees_test::storey_file_start("u.ifc", "IFC4", unit.metres, unit.assignment, place.x,
                                                  place.y, place.z, place.turn_deg);
    t += "#20=IFCCARTESIANPOINT((" + len(5 * foot_m) + "," + len(0.25 * foot_m) +
         "));\n#21=IFCAXIS2PLACEMENT2D(#20,$);\n"
         "#22=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21," +
         len(10 * foot_m) + "," + len(0.5 * foot_m) +
         ");\n"
         "#23=IFCEXTRUDEDAREASOLID(#22,$,#4," +
         len(10 * foot_m) +
         ");\n"
         "#24=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#23));\n"
         "#25=IFCPRODUCTDEFINITIONSHAPE($,$,(#24));\n"
         "#33=IFCCARTESIANPOINT((" +
         len(wall_shift_m) +
         ",0.,0.));\n#34=IFCAXIS2PLACEMENT3D(#33,$,$);\n"
         "#26=IFCLOCALPLACEMENT(#15,#34);\n"
         "#27=IFCWALL('0Rs00000000000000Wall01',$,'Wall',$,$,#26,#25,$,$);\n"
         // A box of 1 x 1 x 2 ft, shared through a representation map, placed at (2, 2, 0) ft.
         "#40=IFCCARTESIANPOINT((" +
         len(0.5 * foot_m) + "," + len(0.5 * foot_m) +
         "));\n#41=IFCAXIS2PLACEMENT2D(#40,$);\n"
         "#42=IFCRECTANGLEPROFILEDEF(.AREA.,$,#41," +
         len(foot_m) + "," + len(foot_m) + ");\n#43=IFCEXTRUDEDAREASOLID(#42,$,#4," + len(2 * foot_m) +
         ");\n"
         "#44=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#43));\n"
         "#45=IFCREPRESENTATIONMAP(#3,#44);\n"
         "#46=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#2,1.,$);\n"
         "#47=IFCMAPPEDITEM(#45,#46);\n"
         "#48=IFCSHAPEREPRESENTATION(#5,'Body','MappedRepresentation',(#47));\n"
         "#49=IFCPRODUCTDEFINITIONSHAPE($,$,(#48));\n"
         "#50=IFCCARTESIANPOINT((" +
         len(2 * foot_m) + "," + len(2 * foot_m) +
         ",0.));\n#51=IFCAXIS2PLACEMENT3D(#50,$,$);\n#52=IFCLOCALPLACEMENT(#15,#51);\n"
         "#53=IFCBUILDINGELEMENTPROXY('0Rs000000000000000Box1',$,'Box',$,$,#52,#49,$,.ELEMENT.);\n"
         "#28=IFCRELCONTAINEDINSPATIALSTRUCTURE('0Rs0000000000000Contain',$,$,$,(#27,#53),#16);\n"
         "ENDSEC;\nEND-ISO-10303-21;\n";
    return t;
}

Ifc_Product* the_product(const Smp_Tree& tree, int16_t type_code) {
    Ifc_Product* found = nullptr;
    for (Ifc_Tree_Node* node : nodes_of_type(tree, type_code))
        if (Ifc_Product* p = node->get_product()) found = p;
    return found;
}

// The wall's box in the file's world, in metres: the model's box with the offset the build took
// off every coordinate put back.
void world_box(Ifc_Product& wall, OpenGL::Vector3d& lo, OpenGL::Vector3d& hi) {
    BOOST_TEST_REQUIRE(wall.get_mesh_bounds(lo, hi));
    lo = lo + global_model_offset;
    hi = hi + global_model_offset;
}

// Where the file puts a storey box of [u0, u1] x [v0, v1] x [0, height] metres: turned and moved
// with the site.
struct Local_Box {
    double u0, u1, v0, v1, height;
};
const Local_Box wall_box{0, 10 * foot_m, 0, 0.5 * foot_m, 10 * foot_m};
const Local_Box mapped_box{2 * foot_m, 3 * foot_m, 2 * foot_m, 3 * foot_m, 2 * foot_m};

void expected_box(const Place_Row& place, OpenGL::Vector3d& lo, OpenGL::Vector3d& hi,
                  const Local_Box& local = wall_box) {
    const double turn = place.turn_deg * std::acos(-1.0) / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    lo = {1e300, 1e300, place.z};
    hi = {-1e300, -1e300, place.z + local.height};
    for (double u : {local.u0, local.u1})
        for (double v : {local.v0, local.v1}) {
            const double x = place.x + c * u - s * v, y = place.y + s * u + c * v;
            lo.x = std::min(lo.x, x), lo.y = std::min(lo.y, y);
            hi.x = std::max(hi.x, x), hi.y = std::max(hi.y, y);
        }
}

void check_close(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, double tolerance) {
    BOOST_TEST(std::fabs(a.x - b.x) <= tolerance, a.x << " against " << b.x);
    BOOST_TEST(std::fabs(a.y - b.y) <= tolerance, a.y << " against " << b.y);
    BOOST_TEST(std::fabs(a.z - b.z) <= tolerance, a.z << " against " << b.z);
}

} // namespace

BOOST_AUTO_TEST_SUITE(units_and_placements)

BOOST_DATA_TEST_CASE(a_wall_lies_where_its_file_places_it_in_metres,
                     bdata::make(unit_rows) * bdata::make(place_rows), unit, place) {
    Scratch_Folder folder("units_and_placements");
    const std::string path = folder.write(std::string(unit.name) + ".ifc", building_text(unit, place));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    Ifc_Product* wall = the_product(loaded.tree, IfcWall);
    Ifc_Product* box = the_product(loaded.tree, IfcBuildingElementProxy);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(box != nullptr);
    OpenGL::Vector3d lo, hi, want_lo, want_hi;
    world_box(*wall, lo, hi);
    expected_box(place, want_lo, want_hi);
    // A millimetre at ten thousand kilometres is what a double still holds after the unit's factor.
    check_close(lo, want_lo, 1e-3);
    check_close(hi, want_hi, 1e-3);
    OpenGL::Vector3d box_lo, box_hi;
    world_box(*box, box_lo, box_hi);
    expected_box(place, want_lo, want_hi, mapped_box);
    check_close(box_lo, want_lo, 1e-3);
    check_close(box_hi, want_hi, 1e-3);
    // Drawn near the origin: the model's own coordinates stay small wherever the site is.
    BOOST_TEST(std::fabs(hi.x - global_model_offset.x) < 10.0);
}

// A conversion-based length unit whose factor gives no length in metres (zero, negative, or given in
// a unit of mass) was read as the metre without a word. It still is, and one warning names the unit's
// record, its name and its factor; a foot gives none. An SI length unit named otherwise than the
// metre (a millifoot, a millisecond) is read as the metre with its prefix, as one whose name is
// left unset, and named (the unset name is the metre's: no warning).
BOOST_AUTO_TEST_CASE(a_length_unit_of_no_usable_factor_is_read_as_the_metre_and_named) {
    const auto foot_in = [](const std::string& factor, const std::string& component) {
        return component +
               "#61=IFCDIMENSIONALEXPONENTS(1,0,0,0,0,0,0);\n#62=IFCMEASUREWITHUNIT(IFCLENGTHMEASURE(" +
               factor + "),#60);\n#6=IFCCONVERSIONBASEDUNIT(#61,.LENGTHUNIT.,'FOOT',#62);\n";
    };
    const struct {
        std::string records; // the length unit #6 and what it needs
        double scale;        // the length scale read
        const char* named;   // "": no warning
    } rows[] = {
        {foot_in("0.", "#60=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"), 1.0,
         "#6 'FOOT' is converted by a factor of 0,"},
        {foot_in("-0.3048", "#60=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"), 1.0,
         "#6 'FOOT' is converted by a factor of -0.3048,"},
        {foot_in("0.3048", "#60=IFCSIUNIT(*,.MASSUNIT.,.KILO.,.GRAM.);\n"), 1.0,
         "#6 'FOOT' is converted by a factor of 0.3048,"},
        {foot_in("0.3048", "#60=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"), foot_m, ""},
        {"#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.FOOT.);\n", 0.001, "#6 is an SI unit named ?, not METRE;"},
        {"#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.SECOND.);\n", 0.001,
         "#6 is an SI unit named SECOND, not METRE;"},
        {"#6=IFCSIUNIT(*,.LENGTHUNIT.,.KILO.,.GRAM.);\n", 1000.0, "#6 is an SI unit named GRAM, not METRE;"},
        {"#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,$);\n", 0.001, ""},
        {"#6=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);\n", 0.001, ""},
    };
    Scratch_Folder folder("unusable_length_unit");
    for (const auto& row : rows) {
        BOOST_TEST_CONTEXT(row.records) {
            const Unit_Row unit{"foot", foot_m, row.records.c_str(), "", 1.0};
            const std::string path = folder.write("unit.ifc", building_text(unit, place_rows[0]));
            Loaded_File loaded(path, Model_Load_Options{});
            BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
            const auto* project =
                dynamic_cast<const Ifc_Project*>(static_cast<Ifc_Tree_Node*>(loaded.tree.first())->entity);
            BOOST_TEST_REQUIRE(project != nullptr);
            std::vector<std::string> boxes;
            for (const Ui_Call& call : loaded.ui.calls())
                if (call.kind == "error_box") boxes.push_back(call.text.to_utf8());
            BOOST_TEST(project->length_scale == row.scale);
            if (std::string(row.named).empty()) {
                BOOST_TEST(boxes.empty());
                continue;
            }
            BOOST_TEST_REQUIRE(boxes.size() == 1u);
            BOOST_TEST(boxes[0].find(std::string("The length unit ") + row.named) != std::string::npos,
                       boxes[0]);
            const bool si = row.records.rfind("#6=IFCSIUNIT", 0) == 0;
            BOOST_TEST(boxes[0].find(si ? "it is read as the metre with its prefix"
                                        : "the file's lengths are read in metres") != std::string::npos,
                       boxes[0]);
        }
    }
}

BOOST_DATA_TEST_CASE(two_files_in_different_units_lie_on_each_other,
                     bdata::make(unit_rows) * bdata::make(place_rows), unit, place) {
    Scratch_Folder folder("units_and_placements_two");
    const std::string first = folder.write(std::string(unit.name) + ".ifc", building_text(unit, place));
    const std::string second = folder.write("metres.ifc", building_text(unit_rows[3], place));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, first);
    queue_file(pending, second);
    const Load_Files_Result result = load_files(model, pending, Model_Load_Options{});
    BOOST_TEST_REQUIRE(result.loaded == 2u);
    for (const int16_t type_code : {int16_t(IfcWall), int16_t(IfcBuildingElementProxy)}) {
        std::vector<Ifc_Product*> found;
        for (Ifc_Tree_Node* node : nodes_of_type(model, type_code))
            if (Ifc_Product* p = node->get_product()) found.push_back(p);
        BOOST_TEST_REQUIRE(found.size() == 2u);
        OpenGL::Vector3d lo[2], hi[2];
        for (int i = 0; i < 2; ++i)
            world_box(*found[i], lo[i], hi[i]);
        check_close(lo[0], lo[1], 1e-3);
        check_close(hi[0], hi[1], 1e-3);
    }
}

// The " Geometry" and " Location" rows give the box back in the file's own coordinates and unit,
// as the file wrote them, however far out the site lies.
BOOST_DATA_TEST_CASE(computed_rows_give_the_box_in_the_files_unit_and_place,
                     bdata::make(unit_rows) * bdata::make(place_rows), unit, place) {
    Settings_Scope settings;
    settings.config.calc_loc_properties = true;
    Text_Model model;
    BOOST_TEST_REQUIRE(model.load(building_text(unit, place)) == model_load_ok);
    Ifc_Tree_Node* wall = model.node_named(u"Wall");
    BOOST_TEST_REQUIRE(wall != nullptr);
    OpenGL::Vector3d want_lo, want_hi;
    expected_box(place, want_lo, want_hi);
    const auto row = [&](const char16_t* set, const char16_t* name) {
        const Ifc_Property_Single_Value* value = row_of(wall, set, name);
        BOOST_TEST_REQUIRE(value != nullptr, utf8(set) + "/" + utf8(name));
        return value->NominalValue.number * unit.metres;
    };
    const double tolerance = 1e-3;
    BOOST_TEST(std::fabs(row(u" Geometry", u"Global X") - want_lo.x) <= tolerance);
    BOOST_TEST(std::fabs(row(u" Geometry", u"Global Y") - want_lo.y) <= tolerance);
    BOOST_TEST(std::fabs(row(u" Geometry", u"Global Z") - want_lo.z) <= tolerance);
    BOOST_TEST(std::fabs(row(u" Geometry", u"Bounding Box Length") - (want_hi.x - want_lo.x)) <= tolerance);
    BOOST_TEST(std::fabs(row(u" Geometry", u"Bounding Box Height") - 10 * foot_m) <= tolerance);
    BOOST_TEST(std::fabs(row(u" Location", u"Global Bottom Elevation") - place.z) <= tolerance);
    BOOST_TEST(std::fabs(row(u" Location", u"Global Top Elevation") - (place.z + 10 * foot_m)) <= tolerance);
    BOOST_TEST(std::fabs(row(u" Location", u"Top Elevation") - (place.z + 10 * foot_m)) <= tolerance);
    // The shared box's size in the file's unit; its volume, which the file gives no unit of its
    // own, in the cube of a length in feet or inches and in cubic metres otherwise, and labelled so.
    Ifc_Tree_Node* box = model.node_named(u"Box");
    BOOST_TEST_REQUIRE(box != nullptr);
    const Ifc_Property_Single_Value* height = row_of(box, u" Geometry", u"Bounding Box Height");
    BOOST_TEST_REQUIRE(height != nullptr);
    BOOST_TEST(std::fabs(height->NominalValue.number * unit.metres - 2 * foot_m) <= tolerance);
    const Ifc_Property_Single_Value* volume = row_of(box, u" Dimensions", u"Volume");
    BOOST_TEST_REQUIRE(volume != nullptr);
    const double cube = unit.cubic_metres;
    BOOST_TEST(std::fabs(volume->NominalValue.number * cube - 2 * foot_m * foot_m * foot_m) <= 1e-6 * cube);
    BOOST_TEST(shown_unit_text(volume->get_unit_text(box->find_project())).to_utf8() == unit.volume_text);
}

// A revision whose wall moved by an inch: the wall is told moved, the shared box unchanged, in
// every unit and however far out the site lies.
BOOST_DATA_TEST_CASE(a_revision_tells_an_inch_moved_wall_from_an_unmoved_box,
                     bdata::make(unit_rows) * bdata::make(place_rows), unit, place) {
    Settings_Scope settings;
    Scratch_Folder folder("units_and_placements_revision");
    const std::string base = folder.write("base.ifc", building_text(unit, place));
    const std::string moved = folder.write("moved.ifc", building_text(unit, place, 0.0254));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Comparing_Services comparing;
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, base);
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    Ifc_File_Tree queue;
    queue_file(queue, moved, "moved");
    BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
    const Ifc_File_Node* file = model.files.first_file();
    int seen = 0;
    for (Smp_Node* n = file->root; n != nullptr;
         n = n == file->root->last_descendant() ? nullptr : n->next()) {
        const auto* node = static_cast<Ifc_Tree_Node*>(n);
        const Ifc_Product* p = node->get_product();
        if (p == nullptr) continue;
        if (node->type_code == IfcWall) {
            ++seen;
            BOOST_TEST((p->revision_state & (revision_geometry_old | revision_geometry_new)) != 0);
        } else if (node->type_code == IfcBuildingElementProxy) {
            ++seen;
            BOOST_TEST(p->revision_state == revision_unchanged);
        }
    }
    BOOST_TEST(seen == 2);
}

BOOST_AUTO_TEST_SUITE_END()
