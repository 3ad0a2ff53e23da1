// The small building with numbers no writer means but that still say what they mean: directions
// whose ratios are 1E200 or 1E-300 times those of a unit vector, and an extrusion longer than any
// square of its length holds. A direction is read for the way it points, so the building stands as
// with unit ratios; a solid reaching beyond any building is left out and named.
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

struct Loaded_Numbers : Told_Load {
    Loaded_Numbers() : Told_Load(u"numbers.ifc") {}
    // The box of the product of the type, min then max; all NaN without one.
    std::array<double, 6> box_of(int16_t type) const {
        std::array<double, 6> box;
        box.fill(std::nan(""));
        const std::vector<Ifc_Tree_Node*> nodes = nodes_of_type(tree, type);
        if (nodes.size() != 1u || !nodes[0]->get_product()->has_geometry()) return box;
        OpenGL::Vector3d a, b;
        nodes[0]->get_product()->get_bounding_box(a, b);
        box = {a.x, a.y, a.z, b.x, b.y, b.z};
        return box;
    }
};

std::string building_replacing(const std::string& old, const std::string& replacement) {
    std::string text = small_building_with("");
    const std::size_t at = text.find(old);
    BOOST_TEST_REQUIRE(at != std::string::npos, old);
    text.replace(at, old.size(), replacement);
    return text;
}

struct Direction_Row {
    const char* what;
    const char* old;
    const char* replacement;
};
std::ostream& operator<<(std::ostream& out, const Direction_Row& row) {
    return out << row.what;
}

// Each placement's z axis, the extrusions' direction and the x axis, as ratios far from 1. Their
// squares passed the largest double (every placement NaN, the building left out as "placed out of
// range") or came out 0 (the wall and the slab drawn as a point). A denormal holds a few bits of
// 1 only, and the building stands within a rounding of where it stood.
const Direction_Row direction_rows[] = {
    {"up as 1E200", "#21=IFCDIRECTION((0.,0.,1.));", "#21=IFCDIRECTION((0.,0.,1.E200));"},
    {"up as 1E-200", "#21=IFCDIRECTION((0.,0.,1.));", "#21=IFCDIRECTION((0.,0.,1.E-200));"},
    {"up as 1.7E308", "#21=IFCDIRECTION((0.,0.,1.));", "#21=IFCDIRECTION((0.,0.,1.7E308));"},
    {"up as a denormal", "#21=IFCDIRECTION((0.,0.,1.));", "#21=IFCDIRECTION((0.,0.,4.E-320));"},
    {"along x as 3E250", "#22=IFCDIRECTION((1.,0.,0.));", "#22=IFCDIRECTION((3.E250,0.,0.));"},
};

// Each real of the small building's data section: where it is written and the record that holds it.
struct Real_In_Building {
    std::size_t at;
    std::size_t length;
    std::string record; // "#67"
};
std::ostream& operator<<(std::ostream& out, const Real_In_Building& row) {
    return out << row.record << " at byte " << row.at;
}

std::vector<Real_In_Building> reals_of_small_building() {
    const std::string text = small_building_with("");
    std::vector<Real_In_Building> reals;
    const std::size_t data = text.find("DATA;");
    std::size_t record_start = data;
    for (std::size_t i = data; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#' && text[i - 1] == '\n') record_start = i;
        if (c == '\'') {
            i = text.find('\'', i + 1);
            continue;
        }
        const bool starts =
            (c >= '0' && c <= '9') && (text[i - 1] == '(' || text[i - 1] == ',' || text[i - 1] == '-');
        if (!starts) continue;
        std::size_t end = i;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' ||
                                     text[end] == 'E' || (text[end] == '-' && text[end - 1] == 'E')))
            ++end;
        const std::string number = text.substr(i, end - i);
        if (number.find('.') != std::string::npos) {
            const std::size_t from = text[i - 1] == '-' ? i - 1 : i;
            reals.push_back(
                {from, end - from, text.substr(record_start, text.find('=', record_start) - record_start)});
        }
        i = end - 1;
    }
    return reals;
}

struct Long_Number_Row {
    const char* old;
    std::string replacement;
    const char* named;    // the record named
    const char* left_out; // the product left out, or ""
};
std::ostream& operator<<(std::ostream& out, const Long_Number_Row& row) {
    return out << row.named;
}
const Long_Number_Row long_number_rows[] = {
    {",1765843200);", ",123456789012345678901234567890);", "#5 IfcOwnerHistory", ""},
    {"'Model',3,1.E-05", "'Model',-99999999999999999999,1.E-05", "#24 IfcGeometricRepresentationContext", ""},
    {"IFCCARTESIANPOINT((2500.,100.,0.))", "IFCCARTESIANPOINT((2500.,1" + std::string(1000, '0') + ".,0.))",
     "#67 IfcCartesianPoint", "#70 IfcWall 'Wall A'"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_numbers)

BOOST_DATA_TEST_CASE(a_direction_of_ratios_far_from_one_places_the_building_as_unit_ratios_do,
                     bdata::make(direction_rows), row) {
    Loaded_Numbers plain;
    BOOST_REQUIRE(plain.load_text(small_building_with("")) == model_load_ok);
    Loaded_Numbers far;
    BOOST_REQUIRE(far.load_text(building_replacing(row.old, row.replacement)) == model_load_ok);
    BOOST_TEST(far.said() == plain.said());
    for (const int16_t type : {IfcWall, IfcSlab}) {
        const std::array<double, 6> expected = plain.box_of(type), got = far.box_of(type);
        for (std::size_t i = 0; i < 6; ++i)
            BOOST_TEST(std::fabs(got[i] - expected[i]) <= 1e-9,
                       "type " << type << " coordinate " << i << ": " << got[i] << " for " << expected[i]);
    }
}

// Every real the small building writes, one at a time written past what a double holds: the file
// was refused whole. It loads; the record is named, and a product whose shape or placement is
// built of that number is left out of the view (its box never holds the number), the other product
// drawn where it stood.
BOOST_DATA_TEST_CASE(a_real_past_what_a_double_holds_leaves_out_what_is_built_of_it,
                     bdata::make(reals_of_small_building()) * bdata::make({"1.E400", "-9.9E999"}), row,
                     written) {
    Loaded_Numbers plain, loaded;
    BOOST_REQUIRE(plain.load_text(small_building_with("")) == model_load_ok);
    std::string text = small_building_with("");
    text.replace(row.at, row.length, written);
    BOOST_REQUIRE(loaded.load_text(text) == model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find(row.record + " ") != std::string::npos, said);
    BOOST_TEST(said.find(std::string("its number ") + written + " lies beyond") != std::string::npos, said);
    const struct {
        int16_t type;
        const char* label;
    } products[] = {{IfcWall, "#70 IfcWall 'Wall A'"}, {IfcSlab, "#89 IfcSlab 'Floor slab'"}};
    for (const auto& product : products) {
        BOOST_TEST_CONTEXT(product.label) {
            const std::vector<Ifc_Tree_Node*> nodes = nodes_of_type(loaded.tree, product.type);
            BOOST_TEST_REQUIRE(nodes.size() == 1u);
            // Named and drawn with nothing, or drawn where it stood.
            if (said.find(product.label) != std::string::npos) {
                BOOST_TEST(nodes[0]->get_product()->solids.empty());
                continue;
            }
            // Its size: the model's centre moves with what is left out.
            const std::array<double, 6> box = loaded.box_of(product.type),
                                        before = plain.box_of(product.type);
            for (int i = 0; i < 3; ++i)
                BOOST_TEST(std::fabs((box[i + 3] - box[i]) - (before[i + 3] - before[i])) <= 1e-9,
                           "size along " << i << ": " << box[i + 3] - box[i] << " for "
                                         << before[i + 3] - before[i] << "\n"
                                         << said);
        }
    }
}

// Integers past 64 bits and reals of a thousand digits, in the records that hold integers (a
// timestamp, a dimension count) and in a real of the placement: the file loads and names the
// record; a product built of it is left out and named as above.
BOOST_DATA_TEST_CASE(long_numbers_past_their_range_load_the_rest_and_are_named, bdata::make(long_number_rows),
                     row) {
    Loaded_Numbers plain, loaded;
    BOOST_REQUIRE(plain.load_text(small_building_with("")) == model_load_ok);
    BOOST_REQUIRE(loaded.load_text(building_replacing(row.old, row.replacement)) == model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find(std::string(row.named) + ": its number ") != std::string::npos, said);
    BOOST_TEST(nodes_of_type(loaded.tree, IfcWall).size() == 1u);
    if (*row.left_out != 0) {
        BOOST_TEST(said.find(row.left_out) != std::string::npos, said);
        BOOST_TEST(nodes_of_type(loaded.tree, IfcWall)[0]->get_product()->solids.empty());
    } else {
        for (int i = 0; i < 6; ++i)
            BOOST_TEST(loaded.box_of(IfcWall)[i] == plain.box_of(IfcWall)[i]);
    }
    const std::array<double, 6> slab = loaded.box_of(IfcSlab), before = plain.box_of(IfcSlab);
    for (int i = 0; i < 3; ++i)
        BOOST_TEST(slab[i + 3] - slab[i] == before[i + 3] - before[i]);
}

// A shape of which one number is past what a double holds, the rest fine: a face set whose point
// list holds one, a profile whose polyline passes through one, a revolution's angle or axis, a
// half space's plane or boundary. The product was drawn without the triangles of that point, or not
// at all, and without a word; it is left out and named.
const char* const shapes_with_one_point_out_of_range[] = {
    "#200=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1000.,0.,0.),(1000.,1000.,0.),(0.,1000.,1.E400),(0.,0.,"
    "1000.))"
    ");\n"
    "#201=IFCTRIANGULATEDFACESET(#200,$,$,((1,2,3),(1,3,4),(1,2,5)),$);\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','Tessellation',(#201));\n",
    "#210=IFCCARTESIANPOINT((0.,0.));\n#211=IFCCARTESIANPOINT((1000.,0.));\n"
    "#212=IFCCARTESIANPOINT((1000.,-9.9E999));\n#213=IFCCARTESIANPOINT((0.,1000.));\n"
    "#214=IFCPOLYLINE((#210,#211,#212,#213,#210));\n#215=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,#214);\n"
    "#216=IFCEXTRUDEDAREASOLID(#215,#23,#21,500.);\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#216));\n",
    // A polygonal face set, whose faces the tessellator made without the point.
    "#220=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1000.,0.,0.),(1000.,1000.,0.),(0.,1000.,1.E400),(0.,0.,1000.))"
    ");\n"
    "#221=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n#222=IFCINDEXEDPOLYGONALFACE((1,2,5));\n"
    "#223=IFCPOLYGONALFACESET(#220,$,(#221,#222),$);\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','Tessellation',(#223));\n",
    // The same face set mapped, as a type's shape is.
    "#220=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1000.,0.,0.),(1000.,1000.,0.),(0.,1000.,-9.9E999),(0.,0.,1000."
    ")));\n"
    "#221=IFCINDEXEDPOLYGONALFACE((1,2,3,4));\n#222=IFCINDEXEDPOLYGONALFACE((1,2,5));\n"
    "#223=IFCPOLYGONALFACESET(#220,$,(#221,#222),$);\n"
    "#224=IFCSHAPEREPRESENTATION(#25,'Body','Tessellation',(#223));\n#225=IFCREPRESENTATIONMAP(#23,#224);\n"
    "#226=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n#227=IFCMAPPEDITEM(#225,#226);\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#227));\n",
    // A revolution by an angle, or about an axis, of no number: it was left out without a word.
    "#220=IFCCARTESIANPOINT((500.,0.));\n#221=IFCAXIS2PLACEMENT2D(#220,$);\n"
    "#222=IFCRECTANGLEPROFILEDEF(.AREA.,$,#221,200.,200.);\n#223=IFCDIRECTION((0.,1.,0.));\n"
    "#224=IFCAXIS1PLACEMENT(#220,#223);\n#225=IFCREVOLVEDAREASOLID(#222,#23,#224,1.E400);\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#225));\n",
    "#220=IFCCARTESIANPOINT((500.,0.));\n#221=IFCAXIS2PLACEMENT2D(#220,$);\n"
    "#222=IFCRECTANGLEPROFILEDEF(.AREA.,$,#221,200.,200.);\n#223=IFCDIRECTION((0.,1.E400,0.));\n"
    "#224=IFCAXIS1PLACEMENT(#220,#223);\n#225=IFCREVOLVEDAREASOLID(#222,#23,#224,1.);\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#225));\n",
    // A block clipped by a half space whose plane lies at no number, and by a bounded half space
    // whose boundary passes through one: it was left out, and drawn with a part of the cut.
    "#230=IFCCARTESIANPOINT((0.,0.,1.E400));\n#231=IFCAXIS2PLACEMENT3D(#230,$,$);\n#232=IFCPLANE(#231);\n"
    "#233=IFCHALFSPACESOLID(#232,.F.);\n#234=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,400.,400.);\n"
    "#235=IFCEXTRUDEDAREASOLID(#234,#23,#21,500.);\n#236=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#235,#233)"
    ";\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','Clipping',(#236));\n",
    "#230=IFCCARTESIANPOINT((0.,0.,250.));\n#231=IFCAXIS2PLACEMENT3D(#230,$,$);\n#232=IFCPLANE(#231);\n"
    "#240=IFCCARTESIANPOINT((-100.,-100.));\n#241=IFCCARTESIANPOINT((100.,-100.));\n"
    "#242=IFCCARTESIANPOINT((1.E400,100.));\n#243=IFCPOLYLINE((#240,#241,#242,#240));\n"
    "#233=IFCPOLYGONALBOUNDEDHALFSPACE(#232,.F.,#231,#243);\n#234=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,400.,"
    "400.);\n"
    "#235=IFCEXTRUDEDAREASOLID(#234,#23,#21,500.);\n#236=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#235,#233)"
    ";\n"
    "#202=IFCSHAPEREPRESENTATION(#25,'Body','Clipping',(#236));\n",
};

BOOST_DATA_TEST_CASE(a_shape_with_one_point_out_of_range_is_left_out_and_named,
                     bdata::make(shapes_with_one_point_out_of_range), shape) {
    Loaded_Numbers loaded;
    BOOST_REQUIRE(
        loaded.load_text(small_building_with(
            std::string(shape) +
            "#203=IFCPRODUCTDEFINITIONSHAPE($,$,(#202));\n"
            "#204=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0204',#5,'Part',$,$,#69,#203,$,$);\n"
            "#205=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0205',#5,$,$,(#204),#45);\n")) ==
        model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find("'Part' is not built: its shape has points that are not finite numbers") !=
                   std::string::npos,
               said);
    const std::vector<Ifc_Tree_Node*> parts = nodes_of_type(loaded.tree, IfcBuildingElementProxy);
    BOOST_TEST_REQUIRE(parts.size() == 1u);
    BOOST_TEST(parts[0]->get_product()->solids.empty());
    BOOST_TEST(std::isfinite(loaded.box_of(IfcWall)[0]));
}

// A part of its own beside the small building: a box 1000 x 500 extruded 300 along #304 from the
// profile placed by #302 and the solid placed by #306, the part placed by #309.
std::string part_with_directions(const std::string& replaced, const std::string& replacement) {
    std::string records =
        "#300=IFCCARTESIANPOINT((0.,0.));\n"
        "#301=IFCDIRECTION((1.,0.));\n"
        "#302=IFCAXIS2PLACEMENT2D(#300,#301);\n"
        "#303=IFCRECTANGLEPROFILEDEF(.AREA.,$,#302,1000.,500.);\n"
        "#304=IFCDIRECTION((0.,0.,1.));\n"
        "#305=IFCDIRECTION((1.,0.,0.));\n"
        "#306=IFCAXIS2PLACEMENT3D(#20,#304,#305);\n"
        "#307=IFCEXTRUDEDAREASOLID(#303,#306,#304,300.);\n"
        "#308=IFCCARTESIANPOINT((8000.,0.,0.));\n"
        "#309=IFCAXIS2PLACEMENT3D(#308,#310,#311);\n"
        "#310=IFCDIRECTION((0.,0.,1.));\n"
        "#311=IFCDIRECTION((0.,1.,0.));\n"
        "#312=IFCLOCALPLACEMENT(#44,#309);\n"
        "#313=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#307));\n"
        "#314=IFCPRODUCTDEFINITIONSHAPE($,$,(#313));\n"
        "#315=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0315',#5,'Part',$,$,#312,#314,$,$);\n"
        "#316=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0316',#5,$,$,(#315),#45);\n";
    if (!replaced.empty()) {
        const std::size_t at = records.find(replaced);
        BOOST_TEST_REQUIRE(at != std::string::npos, replaced);
        records.replace(at, replaced.size(), replacement);
    }
    return small_building_with(records);
}

struct Bad_Direction_Row {
    const char* what;
    const char* replaced;
    const char* replacement;
    const char* record; // the direction named for its number
};
std::ostream& operator<<(std::ostream& out, const Bad_Direction_Row& row) {
    return out << row.what;
}

// A ratio past what a double holds reads as no number. Each direction the part is built of with
// one such ratio: the placement fell back to the default axis (the part drawn turned, or where it
// would be without the direction), the record named but not the part.
const Bad_Direction_Row bad_direction_rows[] = {
    {"the part's x axis", "#311=IFCDIRECTION((0.,1.,0.));", "#311=IFCDIRECTION((0.,1.E400,0.));", "#311"},
    {"the part's x axis, its other ratio", "#311=IFCDIRECTION((0.,1.,0.));",
     "#311=IFCDIRECTION((-9.9E999,1.,0.));", "#311"},
    {"the part's z axis", "#310=IFCDIRECTION((0.,0.,1.));", "#310=IFCDIRECTION((0.,0.,1.E400));", "#310"},
    {"the solid's x axis", "#305=IFCDIRECTION((1.,0.,0.));", "#305=IFCDIRECTION((1.E400,0.,0.));", "#305"},
    {"the extrusion and the solid's z axis", "#304=IFCDIRECTION((0.,0.,1.));",
     "#304=IFCDIRECTION((0.,0.,1.E400));", "#304"},
    {"the extrusion alone", "#307=IFCEXTRUDEDAREASOLID(#303,#306,#304,300.);",
     "#307=IFCEXTRUDEDAREASOLID(#303,#306,#317,300.);\n#317=IFCDIRECTION((0.,1.E400,1.));", "#317"},
    {"the profile's x axis", "#301=IFCDIRECTION((1.,0.));", "#301=IFCDIRECTION((1.E400,1.));", "#301"},
    {"a two-ratio x axis of the part", "#311=IFCDIRECTION((0.,1.,0.));", "#311=IFCDIRECTION((0.,1.E400));",
     "#311"},
    {"the first axis of a mapping", "#313=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#307));",
     "#313=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#323));\n"
     "#320=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#307));\n#321=IFCREPRESENTATIONMAP(#306,#320);\n"
     "#322=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#324,$,#20,1.,$);\n#323=IFCMAPPEDITEM(#321,#322);\n"
     "#324=IFCDIRECTION((1.E400,0.,0.));",
     "#324"},
    {"the third axis of a mapping", "#313=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#307));",
     "#313=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#323));\n"
     "#320=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#307));\n#321=IFCREPRESENTATIONMAP(#306,#320);\n"
     "#322=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,#324);\n#323=IFCMAPPEDITEM(#321,#322);\n"
     "#324=IFCDIRECTION((0.,-9.9E999,1.));",
     "#324"},
};

BOOST_DATA_TEST_CASE(a_direction_of_a_ratio_past_what_a_double_holds_leaves_out_what_is_built_of_it,
                     bdata::make(bad_direction_rows), row) {
    Loaded_Numbers plain, loaded;
    BOOST_REQUIRE(plain.load_text(part_with_directions("", "")) == model_load_ok);
    BOOST_REQUIRE(loaded.load_text(part_with_directions(row.replaced, row.replacement)) == model_load_ok);
    BOOST_TEST_REQUIRE(plain.box_of(IfcBuildingElementProxy)[0] == plain.box_of(IfcBuildingElementProxy)[0]);
    const std::string said = loaded.said();
    BOOST_TEST(said.find(std::string(row.record) + " IfcDirection: its number") != std::string::npos, said);
    BOOST_TEST(said.find("#315 IfcBuildingElementProxy 'Part'") != std::string::npos, said);
    // Placed through the direction, the part is named at no finite place, not at the placement's
    // origin.
    if (std::string(row.record) == "#310" || std::string(row.record) == "#311")
        BOOST_TEST(said.find("'Part' is placed at coordinates out of range (not finite).") !=
                       std::string::npos,
                   said);
    const std::vector<Ifc_Tree_Node*> parts = nodes_of_type(loaded.tree, IfcBuildingElementProxy);
    BOOST_TEST_REQUIRE(parts.size() == 1u);
    BOOST_TEST(std::isnan(loaded.box_of(IfcBuildingElementProxy)[0]));
    // The building beside it is drawn as before (the model's centre moves with what is left out).
    for (const int16_t type : {IfcWall, IfcSlab}) {
        const std::array<double, 6> box = loaded.box_of(type), before = plain.box_of(type);
        for (std::size_t i = 0; i < 3; ++i)
            BOOST_TEST(std::fabs((box[i + 3] - box[i]) - (before[i + 3] - before[i])) <= 1e-9,
                       "type " << type << " size along " << i);
    }
}

// A direction of no length stays the default axis it was read as, and a sound part is named nowhere.
BOOST_AUTO_TEST_CASE(a_direction_of_no_length_and_sound_directions_leave_nothing_out) {
    for (const char* replacement : {"#311=IFCDIRECTION((0.,1.,0.));", "#311=IFCDIRECTION((0.,0.,0.));"}) {
        Loaded_Numbers loaded;
        BOOST_REQUIRE(loaded.load_text(part_with_directions("#311=IFCDIRECTION((0.,1.,0.));", replacement)) ==
                      model_load_ok);
        const std::string said = loaded.said();
        BOOST_TEST(said.find("'Part'") == std::string::npos, said);
        BOOST_TEST(std::isfinite(loaded.box_of(IfcBuildingElementProxy)[0]), replacement);
    }
}

// Property and quantity values past their kind's range show as out of range, not as "nan"; the
// sets' other values as written.
BOOST_AUTO_TEST_CASE(property_values_past_their_range_show_as_out_of_range) {
    Loaded_Numbers loaded;
    BOOST_REQUIRE(
        loaded.load_text(small_building_with(
            "#120=IFCPROPERTYSINGLEVALUE('Real',$,IFCREAL(1.E400),$);\n"
            "#121=IFCPROPERTYSINGLEVALUE('Integer',$,IFCINTEGER(99999999999999999999999),$);\n"
            "#122=IFCPROPERTYSINGLEVALUE('Length',$,IFCLENGTHMEASURE(-9.9E999),$);\n"
            "#123=IFCPROPERTYSINGLEVALUE('Fine',$,IFCREAL(2.5),$);\n"
            "#124=IFCPROPERTYSET('2Xj8ZrZ0nB8fKq2b8d0124',#5,'Pset_Numbers',$,(#120,#121,#122,#123));\n"
            "#125=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0125',#5,$,$,(#70),#124);\n"
            "#126=IFCQUANTITYLENGTH('Length',$,$,1.E400,$);\n"
            "#127=IFCQUANTITYCOUNT('Count',$,$,99999999999999999999999,$);\n"
            "#128=IFCQUANTITYAREA('Area',$,$,2.5,$);\n"
            "#129=IFCELEMENTQUANTITY('2Xj8ZrZ0nB8fKq2b8d0129',#5,'Qto_Numbers',$,$,(#126,#127,#128));\n"
            "#130=IFCRELDEFINESBYPROPERTIES('2Xj8ZrZ0nB8fKq2b8d0130',#5,$,$,(#70),#129);\n")) ==
        model_load_ok);
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(loaded.tree, IfcWall);
    BOOST_TEST_REQUIRE(walls.size() == 1u);
    const struct {
        const char16_t* set;
        const char16_t* row;
        const char* shown;
    } rows[] = {{u"Pset_Numbers", u"Real", "(out of range)"},
                {u"Pset_Numbers", u"Integer", "(out of range)"},
                {u"Pset_Numbers", u"Length", "(out of range)"},
                {u"Pset_Numbers", u"Fine", "2.5"},
                {u"Qto_Numbers", u"Length", "(out of range)"},
                {u"Qto_Numbers", u"Count", "(out of range)"},
                {u"Qto_Numbers", u"Area", "2.5"}};
    for (const auto& row : rows) {
        const Ifc_Tree_Node* found = walls[0]->find_property(row.set, row.row);
        BOOST_TEST_REQUIRE(found != nullptr);
        BOOST_TEST_REQUIRE(found->entity != nullptr);
        UnicodeString text;
        found->entity->get_display_text(text);
        BOOST_TEST(text.to_utf8() == row.shown);
    }
}

// Many records with numbers out of range: the first few by instance number are named, the rest
// counted in one line, so that the products left out still show in the message.
BOOST_AUTO_TEST_CASE(many_records_out_of_range_are_named_by_the_first_few_and_a_count) {
    std::string records;
    for (int n = 1199; n >= 1000; --n)
        records += "#" + std::to_string(n) + "=IFCCARTESIANPOINT((1.E400,0.,0.));\n";
    Loaded_Numbers loaded;
    BOOST_REQUIRE(loaded.load_text(small_building_with(records)) == model_load_ok);
    const std::string said = loaded.said();
    for (const char* named :
         {"#1000 IfcCartesianPoint: its number 1.E400", "#1003 IfcCartesianPoint: its number",
          "196 more records hold numbers beyond what their kind holds."})
        BOOST_TEST(said.find(named) != std::string::npos, said);
    BOOST_TEST(said.find("#1004 IfcCartesianPoint") == std::string::npos, said);
    BOOST_TEST(said.find(" | 5 | ") != std::string::npos, said);
}

struct Instance_Number_Load_Row {
    const char* what;
    const char* old; // "" to add replacement
    std::string replacement;
    std::string named; // what the load's message says; "" for nothing
    std::size_t walls; // nodes of the walls
    bool wall_built;
};
std::ostream& operator<<(std::ostream& out, const Instance_Number_Load_Row& row) {
    return out << row.what;
}
// A second wall numbered so, in the storey.
std::string wall_b(const std::string& number) {
    return "#" + number + "=IFCWALL('2Xj8ZrZ0nB8fKq2b8d0200',#5,'Wall B',$,$,#69,#66,$,.SOLIDWALL.);\n" +
           "#201=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0201',#5,$,$,(#" + number + "),#45);\n";
}
const Instance_Number_Load_Row instance_number_load_rows[] = {
    {"a record numbered 2^31 - 1", "", wall_b("2147483647"), "", 2, true},
    {"a record numbered 2^31", "", wall_b("2147483648"), "", 2, true},
    {"a record numbered 2^32", "", wall_b("4294967296"),
     "(#4294967296 IfcWall) is left out: its instance number", 1, true},
    {"a record numbered past 2^63", "", wall_b("9223372036854775808"),
     "(#9223372036854775808 IfcWall) is left out", 1, true},
    {"the wall's shape referred to past 2^32", "#69,#66,$,.SOLIDWALL.", "#69,#4294967296,$,.SOLIDWALL.",
     "#70 IfcWall: its reference #4294967296 lies beyond #4,294,967,295", 1, false},
    {"the wall's shape referred to by a thousand digits", "#69,#66,$,.SOLIDWALL.",
     "#69,#" + std::string(1000, '9') + ",$,.SOLIDWALL.",
     "#70 IfcWall: its reference #" + std::string(40, '9') + "... lies beyond", 1, false},
    {"the slab's containment referred to past 2^63 in a list", "(#70,#89),#45",
     "(#70,#89,#9223372036854775808),#45",
     "#90 IfcRelContainedInSpatialStructure: its reference #9223372036854775808 lies beyond", 1, true},
};

// An instance number past the 4,294,967,295 a record may have, as a record's own number or in a
// reference, refused the whole file. The file loads: such a record is left out, a reference to such
// a number refers to no record, and the load's message names each; a number up to 4,294,967,295 is
// a record's as any other.
BOOST_DATA_TEST_CASE(instance_numbers_past_32_bits_load_the_rest_and_are_named,
                     bdata::make(instance_number_load_rows), row) {
    Loaded_Numbers loaded;
    const std::string text =
        *row.old != 0 ? building_replacing(row.old, row.replacement) : small_building_with(row.replacement);
    BOOST_REQUIRE(loaded.load_text(text) == model_load_ok);
    const std::string said = loaded.said();
    if (row.named.empty())
        BOOST_TEST(said.find("show_warning 64") == std::string::npos, said);
    else
        BOOST_TEST(said.find(row.named) != std::string::npos, said);
    const std::vector<Ifc_Tree_Node*> walls = nodes_of_type(loaded.tree, IfcWall);
    BOOST_TEST_REQUIRE(walls.size() == row.walls);
    for (const Ifc_Tree_Node* wall : walls) {
        OpenGL::Vector3d a, b;
        const bool built = wall->get_product()->has_geometry();
        if (built) wall->get_product()->get_bounding_box(a, b);
        BOOST_TEST((built && std::isfinite(a.x) && b.x > a.x) == row.wall_built);
    }
    BOOST_TEST(std::isfinite(loaded.box_of(IfcSlab)[0]));
}

// A wall extruded 1E300 long: the test of its length squared the depth, found it infinite and
// built nothing, and the wall was missing from the view without a word.
BOOST_DATA_TEST_CASE(a_wall_extruded_past_any_square_of_its_length_is_left_out_and_named,
                     bdata::make({"1.E155", "1.E300", "1.7E308"}), depth) {
    Loaded_Numbers loaded;
    BOOST_REQUIRE(loaded.load_text(building_replacing("#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,3000.);",
                                                      std::string("#64=IFCEXTRUDEDAREASOLID(#63,#23,#21,") +
                                                          depth + ");")) == model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find("#70 IfcWall 'Wall A' reaches coordinates out of range") != std::string::npos, said);
    BOOST_TEST(std::isnan(loaded.box_of(IfcWall)[0]));
    BOOST_TEST(std::isfinite(loaded.box_of(IfcSlab)[0]));
}

// The slab drawn through a map whose operator writes the scale given.
std::string slab_mapped_at_scale(const std::string& scale) {
    return building_replacing("#84=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#83));",
                              "#84=IFCSHAPEREPRESENTATION(#25,'Body','MappedRepresentation',(#203));\n"
                              "#200=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#83));\n"
                              "#201=IFCREPRESENTATIONMAP(#204,#200);\n"
                              "#202=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20," +
                                  scale +
                                  ",$);\n#203=IFCMAPPEDITEM(#201,#202);\n#204=IFCAXIS2PLACEMENT3D(#20,$,$);");
}

struct Scale_Row {
    const char* scale; // as written
    const char* named; // the scale the message names; empty when none is named
};

std::ostream& operator<<(std::ostream& out, const Scale_Row& row) {
    return out << row.scale;
}

const Scale_Row scale_rows[] = {
    {"0.", "0"}, {"-1.", "-1"}, {"-2.5E-300", "-2.5e-300"}, {"$", ""}, {"1.", ""}, {"1.E400", "(not finite)"},
};

// A scale is above 0: a map written with a scale of 0 or below (or past what a double holds) places
// the slab as a scale of 1 does and names the slab and its operator; an unset scale is 1 without a
// word.
BOOST_DATA_TEST_CASE(a_mapping_scale_not_above_zero_is_drawn_as_one_and_named, bdata::make(scale_rows), row) {
    Loaded_Numbers plain, mapped;
    BOOST_REQUIRE(plain.load_text(small_building_with("")) == model_load_ok);
    BOOST_REQUIRE(mapped.load_text(slab_mapped_at_scale(row.scale)) == model_load_ok);
    const std::array<double, 6> expected = plain.box_of(IfcSlab), got = mapped.box_of(IfcSlab);
    for (int i = 0; i < 6; ++i)
        BOOST_TEST(std::fabs(got[i] - expected[i]) <= 1e-9,
                   "corner value " << i << ": " << got[i] << " for " << expected[i]);
    const std::string said = mapped.said();
    const std::string named =
        std::string("#89 IfcSlab 'Floor slab' is placed through #202 IfcCartesianTransformationOperator3D, "
                    "whose scale ") +
        row.named + " is not above 0";
    if (*row.named != 0)
        BOOST_TEST(said.find(named) != std::string::npos, said);
    else
        BOOST_TEST(said.find("is not above 0") == std::string::npos, said);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// An alignment of a line and an arc, laid out by its horizontal segments, two rails swept along the
// composite curve of its two curve segments (and the end's), and a signal placed along that curve.
std::string alignment_with(const std::string& old, const std::string& replacement) {
    std::string text =
        "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('a.ifc','',(''),(''),'','','');\n"
        "FILE_SCHEMA(('IFC4X3_ADD2'));\nENDSEC;\nDATA;\n"
        "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,0.0001,#3,$);\n#2=IFCCARTESIANPOINT((0.,0.,0.));\n"
        "#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n#4=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Axis','Model',*,*,*,*,#1,$"
        ",.MODEL_VIEW.,$);\n"
        "#10=IFCPROJECT('0$WU4A9R19$vKWO$AdOnKB',$,'P',$,$,$,$,(#1),#11);\n#11=IFCUNITASSIGNMENT((#12));\n"
        "#12=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n"
        "#20=IFCBUILDING('39t4Pu3nTC4ekXYRIHJB9X',$,'Building',$,$,#21,$,$,$,$,$,$);\n"
        "#21=IFCLOCALPLACEMENT($,#3);\n#22=IFCRELAGGREGATES('091a6ewbvCMQ2Vyiqspa7b',$,$,$,#10,(#20));\n"
        "#100=IFCALIGNMENT('0jJsLoidn8SB_UvO4H9xXU',$,'A',$,$,#21,#101,$);\n"
        "#101=IFCPRODUCTDEFINITIONSHAPE($,$,(#102));\n#102=IFCSHAPEREPRESENTATION(#4,'Axis','Curve2D',(#164))"
        ";\n"
        "#110=IFCALIGNMENTHORIZONTAL('1jJsLoidn8SB_UvO4H9xXU',$,$,$,$,$,$);\n"
        "#113=IFCRELNESTS('2jJsLoidn8SB_UvO4H9xXU',$,$,$,#100,(#110));\n"
        "#120=IFCCARTESIANPOINT((0.,0.));\n#121=IFCCARTESIANPOINT((100.,0.));\n"
        "#122=IFCALIGNMENTHORIZONTALSEGMENT($,$,#120,0.,0.,0.,100.,$,.LINE.);\n"
        "#123=IFCALIGNMENTHORIZONTALSEGMENT($,$,#121,0.,300.,300.,80.,$,.CIRCULARARC.);\n"
        "#124=IFCALIGNMENTSEGMENT('3jJsLoidn8SB_UvO4H9xX0',$,$,$,$,$,$,#122);\n"
        "#125=IFCALIGNMENTSEGMENT('3jJsLoidn8SB_UvO4H9xX1',$,$,$,$,$,$,#123);\n"
        "#127=IFCCARTESIANPOINT((179.0489,10.5944));\n"
        "#128=IFCALIGNMENTHORIZONTALSEGMENT($,$,#127,0.26667,0.,0.,0.,$,.LINE.);\n"
        "#129=IFCALIGNMENTSEGMENT('3jJsLoidn8SB_UvO4H9xX3',$,$,$,$,$,$,#128);\n"
        "#126=IFCRELNESTS('3jJsLoidn8SB_UvO4H9xX2',$,$,$,#110,(#124,#125,#129));\n"
        "#155=IFCDIRECTION((1.,0.));\n#156=IFCAXIS2PLACEMENT2D(#120,#155);\n#157=IFCLINE(#120,#158);\n"
        "#158=IFCVECTOR(#155,1.);\n"
        "#159=IFCCURVESEGMENT(.CONTINUOUS.,#156,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#157);\n"
        "#160=IFCCARTESIANPOINT((100.,0.));\n#161=IFCAXIS2PLACEMENT2D(#160,#155);\n#162=IFCCIRCLE(#156,300.);"
        "\n"
        "#163=IFCCURVESEGMENT(.CONTSAMEGRADIENT.,#161,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(80.),#162);\n"
        "#165=IFCAXIS2PLACEMENT2D(#127,$);\n"
        "#166=IFCCURVESEGMENT(.DISCONTINUOUS.,#165,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(0.),#157);\n"
        "#164=IFCCOMPOSITECURVE((#159,#163,#166),.F.);\n"
        "#167=IFCSWEPTDISKSOLID(#164,0.1,$,$,$);\n#168=IFCSHAPEREPRESENTATION(#1,'Body','AdvancedSweptSolid',"
        "(#167));\n"
        "#169=IFCPRODUCTDEFINITIONSHAPE($,$,(#168));\n"
        "#171=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0204',$,'Rail',$,$,#21,#169,$,$);\n"
        "#180=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(120.),$,$,$,#164);\n"
        "#181=IFCAXIS2PLACEMENTLINEAR(#180,$,$);\n#182=IFCLINEARPLACEMENT(#21,#181,$);\n"
        "#183=IFCBLOCK(#3,1.,1.,1.);\n#184=IFCCSGSOLID(#183);\n"
        "#185=IFCSHAPEREPRESENTATION(#1,'Body','CSG',(#184));\n#186=IFCPRODUCTDEFINITIONSHAPE($,$,(#185));\n"
        "#187=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0187',$,'Signal',$,$,#182,#186,$,$);\n"
        "#190=IFCSWEPTDISKSOLID(#164,0.2,$,$,$);\n#191=IFCSHAPEREPRESENTATION(#1,'Body','AdvancedSweptSolid',"
        "(#190));\n"
        "#192=IFCPRODUCTDEFINITIONSHAPE($,$,(#191));\n"
        "#193=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0193',$,'Rail2',$,$,#21,#192,$,$);\n"
        "#170=IFCRELCONTAINEDINSPATIALSTRUCTURE('6jJsLoidn8SB_UvO4H9xX5',$,$,$,(#100,#171,#187,#193),#20);\n"
        "ENDSEC;\nEND-ISO-10303-21;\n";
    if (old.empty()) return text;
    const std::size_t at = text.find(old);
    BOOST_TEST_REQUIRE(at != std::string::npos, old);
    text.replace(at, old.size(), replacement);
    return text;
}

struct Alignment_Number_Row {
    const char* old;
    const char* replacement;
    // The product named not built, its type and its own name (none for the layout, the only one
    // of its type): its lines or its faces are not drawn.
    const char* named;
    int16_t type;
    const char* own_name;
    // Whether the signal along the curve is named at no finite place, and not drawn.
    bool signal_nowhere;
};

std::ostream& operator<<(std::ostream& out, const Alignment_Number_Row& row) {
    return out << row.replacement;
}

// The numbers of an alignment's layout and of a curve's segments, one at a time past what a
// double holds: the layout's lines were drawn without the point or the segment, shorter, and the
// rail without its arc's stretch, or the whole circle, or nothing, without a word.
const Alignment_Number_Row alignment_number_rows[] = {
    {"#121=IFCCARTESIANPOINT((100.,0.));", "#121=IFCCARTESIANPOINT((1.E400,0.));", "IfcAlignment 'A'",
     IfcAlignmentHorizontal, "", false},
    {"#123=IFCALIGNMENTHORIZONTALSEGMENT($,$,#121,0.,300.,300.,80.,",
     "#123=IFCALIGNMENTHORIZONTALSEGMENT($,$,#121,0.,300.,300.,1.E400,", "IfcAlignment 'A'",
     IfcAlignmentHorizontal, "", false},
    {"#160=IFCCARTESIANPOINT((100.,0.));", "#160=IFCCARTESIANPOINT((100.,-1.E400));", "'Rail'",
     IfcBuildingElementProxy, "Rail", true},
    {"IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(80.)", "IFCLENGTHMEASURE(1.E400),IFCLENGTHMEASURE(80.)", "'Rail'",
     IfcBuildingElementProxy, "Rail", true},
    {"IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(80.)", "IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(1.E400)", "'Rail'",
     IfcBuildingElementProxy, "Rail", true},
};

// Whether the product of the type, of that name when one is given, draws anything.
bool drawn(const Told_Load& loaded, int16_t type, const std::string& name) {
    bool found = false, any = false;
    for (Ifc_Tree_Node* node : nodes_of_type(loaded.tree, type)) {
        const char16_t* own = node->get_product()->get_name();
        if (!name.empty() && (own == nullptr || UnicodeString(own).to_utf8() != name)) continue;
        BOOST_TEST(!found, "one product named " << name);
        found = true;
        any = node->get_product()->has_geometry();
    }
    BOOST_TEST(found, name);
    return any;
}

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_numbers)

BOOST_DATA_TEST_CASE(an_alignment_with_a_number_past_its_range_is_left_out_and_named,
                     bdata::make(alignment_number_rows), row) {
    Loaded_Numbers plain, loaded;
    BOOST_REQUIRE(plain.load_text(alignment_with("", "")) == model_load_ok);
    BOOST_TEST(plain.said().find("not built") == std::string::npos, plain.said());
    BOOST_TEST(drawn(plain, row.type, row.own_name));
    BOOST_TEST(drawn(plain, IfcBuildingElementProxy, "Signal"));
    BOOST_REQUIRE(loaded.load_text(alignment_with(row.old, row.replacement)) == model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find(std::string(row.named) +
                         " is not built: its shape has points that are not finite numbers") !=
                   std::string::npos,
               said);
    BOOST_TEST(!drawn(loaded, row.type, row.own_name));
    const bool signal_named =
        said.find("'Signal' is placed at coordinates out of range (not finite)") != std::string::npos;
    BOOST_TEST(signal_named == row.signal_nowhere, said);
    BOOST_TEST(drawn(loaded, IfcBuildingElementProxy, "Signal") == !row.signal_nowhere);
    // The second rail along the same curve is refused for the same reason, whichever is built first.
    const bool rail2_named =
        said.find("'Rail2' is not built: its shape has points that are not finite numbers") !=
        std::string::npos;
    BOOST_TEST(rail2_named == row.signal_nowhere, said);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A tetrahedron of advanced faces, three on planes and one on a B-spline surface through its
// corners (and a fourth control point).
std::string tetrahedron_replacing(const std::string& old, const std::string& replacement) {
    std::string text =
        "#300=IFCCARTESIANPOINT((0.,0.,0.));\n#301=IFCCARTESIANPOINT((1000.,0.,0.));\n"
        "#302=IFCCARTESIANPOINT((0.,1000.,0.));\n#303=IFCCARTESIANPOINT((0.,0.,1000.));\n"
        "#304=IFCVERTEXPOINT(#300);\n#305=IFCVERTEXPOINT(#301);\n#306=IFCVERTEXPOINT(#302);\n"
        "#307=IFCVERTEXPOINT(#303);\n#310=IFCPOLYLINE((#300,#301));\n"
        "#311=IFCEDGECURVE(#304,#305,#310,.T.);\n#312=IFCPOLYLINE((#300,#302));\n"
        "#313=IFCEDGECURVE(#304,#306,#312,.T.);\n#314=IFCPOLYLINE((#300,#303));\n"
        "#315=IFCEDGECURVE(#304,#307,#314,.T.);\n#316=IFCPOLYLINE((#301,#302));\n"
        "#317=IFCEDGECURVE(#305,#306,#316,.T.);\n#318=IFCPOLYLINE((#301,#303));\n"
        "#319=IFCEDGECURVE(#305,#307,#318,.T.);\n#320=IFCPOLYLINE((#302,#303));\n"
        "#321=IFCEDGECURVE(#306,#307,#320,.T.);\n#322=IFCORIENTEDEDGE(*,*,#311,.T.);\n"
        "#323=IFCORIENTEDEDGE(*,*,#317,.T.);\n#324=IFCORIENTEDEDGE(*,*,#313,.F.);\n"
        "#325=IFCEDGELOOP((#322,#323,#324));\n#326=IFCFACEOUTERBOUND(#325,.T.);\n"
        "#327=IFCCARTESIANPOINT((0.,0.,0.));\n#328=IFCDIRECTION((0.,0.,-1.));\n"
        "#329=IFCAXIS2PLACEMENT3D(#327,#328,$);\n#330=IFCPLANE(#329);\n"
        "#331=IFCADVANCEDFACE((#326),#330,.T.);\n#332=IFCORIENTEDEDGE(*,*,#311,.T.);\n"
        "#333=IFCORIENTEDEDGE(*,*,#319,.T.);\n#334=IFCORIENTEDEDGE(*,*,#315,.F.);\n"
        "#335=IFCEDGELOOP((#332,#333,#334));\n#336=IFCFACEOUTERBOUND(#335,.T.);\n"
        "#337=IFCDIRECTION((0.,-1.,0.));\n#338=IFCAXIS2PLACEMENT3D(#300,#337,$);\n#339=IFCPLANE(#338);\n"
        "#340=IFCADVANCEDFACE((#336),#339,.T.);\n#341=IFCORIENTEDEDGE(*,*,#313,.T.);\n"
        "#342=IFCORIENTEDEDGE(*,*,#321,.T.);\n#343=IFCORIENTEDEDGE(*,*,#315,.F.);\n"
        "#344=IFCEDGELOOP((#341,#342,#343));\n#345=IFCFACEOUTERBOUND(#344,.T.);\n"
        "#346=IFCDIRECTION((-1.,0.,0.));\n#347=IFCAXIS2PLACEMENT3D(#300,#346,$);\n#348=IFCPLANE(#347);\n"
        "#349=IFCADVANCEDFACE((#345),#348,.T.);\n#350=IFCORIENTEDEDGE(*,*,#317,.T.);\n"
        "#351=IFCORIENTEDEDGE(*,*,#321,.T.);\n#352=IFCORIENTEDEDGE(*,*,#319,.F.);\n"
        "#353=IFCEDGELOOP((#350,#351,#352));\n#354=IFCFACEOUTERBOUND(#353,.T.);\n"
        "#355=IFCBSPLINESURFACEWITHKNOTS(1,1,((#301,#302),(#303,#399)),.UNSPECIFIED.,.F.,.F.,.U.,(2,2),(2,2),"
        "(0.,1.),(0.,1.),.UNSPECIFIED.);\n"
        "#399=IFCCARTESIANPOINT((0.,0.,1000.));\n#365=IFCADVANCEDFACE((#354),#355,.T.);\n"
        "#366=IFCCLOSEDSHELL((#331,#340,#349,#365));\n#367=IFCADVANCEDBREP(#366);\n"
        "#202=IFCSHAPEREPRESENTATION(#25,'Body','AdvancedBrep',(#367));\n";
    const std::size_t at = text.find(old);
    BOOST_TEST_REQUIRE(at != std::string::npos, old);
    text.replace(at, old.size(), replacement);
    return text;
}

struct Solid_Number_Row {
    const char* old;
    const char* replacement;
};

std::ostream& operator<<(std::ostream& out, const Solid_Number_Row& row) {
    return out << row.replacement;
}

// A corner, a plane's location, a control point and a knot, each past what a double holds: the
// solid was drawn with one, three or none of its four faces, without a word.
const Solid_Number_Row solid_number_rows[] = {
    {"#303=IFCCARTESIANPOINT((0.,0.,1000.))", "#303=IFCCARTESIANPOINT((0.,1.E400,1000.))"},
    {"#327=IFCCARTESIANPOINT((0.,0.,0.))", "#327=IFCCARTESIANPOINT((0.,0.,1.E400))"},
    {"#399=IFCCARTESIANPOINT((0.,0.,1000.))", "#399=IFCCARTESIANPOINT((0.,1.E400,1000.))"},
    {"(0.,1.),(0.,1.),.UNSPECIFIED.)", "(0.,1.E400),(0.,1.),.UNSPECIFIED.)"},
};

const char* const proxy_of_shape =
    "#203=IFCPRODUCTDEFINITIONSHAPE($,$,(#202));\n"
    "#204=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0204',#5,'Part',$,$,#69,#203,$,$);\n"
    "#205=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0205',#5,$,$,(#204),#45);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_numbers)

BOOST_DATA_TEST_CASE(an_advanced_brep_with_a_number_past_its_range_is_left_out_and_named,
                     bdata::make(solid_number_rows), row) {
    Loaded_Numbers plain, loaded;
    BOOST_REQUIRE(plain.load_text(small_building_with(tetrahedron_replacing(row.old, row.old) +
                                                      proxy_of_shape)) == model_load_ok);
    BOOST_TEST(plain.said().find("'Part'") == std::string::npos, plain.said());
    BOOST_TEST(std::isfinite(plain.box_of(IfcBuildingElementProxy)[0]));
    BOOST_REQUIRE(loaded.load_text(small_building_with(tetrahedron_replacing(row.old, row.replacement) +
                                                       proxy_of_shape)) == model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find("'Part' is not built: its shape has points that are not finite numbers") !=
                   std::string::npos,
               said);
    BOOST_TEST(std::isnan(loaded.box_of(IfcBuildingElementProxy)[0]));
    BOOST_TEST(std::isfinite(loaded.box_of(IfcWall)[0]));
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// A column placed where the two axes of a grid cross, 1 m along each.
std::string grid_replacing(const std::string& old, const std::string& replacement) {
    std::string text =
        "#400=IFCCARTESIANPOINT((-1000.,0.));\n#401=IFCCARTESIANPOINT((4000.,0.));\n"
        "#402=IFCCARTESIANPOINT((1000.,-1000.));\n#403=IFCCARTESIANPOINT((1000.,4000.));\n"
        "#404=IFCPOLYLINE((#400,#401));\n#405=IFCPOLYLINE((#402,#403));\n"
        "#406=IFCGRIDAXIS('A',#404,.T.);\n#407=IFCGRIDAXIS('1',#405,.T.);\n"
        "#408=IFCGRID('2Xj8ZrZ0nB8fKq2b8d0408',#5,'Grid',$,$,#69,$,(#406),(#407),$,$);\n"
        "#409=IFCVIRTUALGRIDINTERSECTION((#406,#407),(0.,0.));\n#410=IFCGRIDPLACEMENT(#409,$);\n"
        "#411=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,300.,300.);\n#412=IFCEXTRUDEDAREASOLID(#411,#23,#21,2000.);\n"
        "#413=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#412));\n#414=IFCPRODUCTDEFINITIONSHAPE($,$,(#"
        "413));\n"
        "#415=IFCCOLUMN('2Xj8ZrZ0nB8fKq2b8d0415',#5,'Post',$,$,#410,#414,$,$);\n"
        "#416=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0416',#5,$,$,(#408,#415),#45);\n";
    const std::size_t at = text.find(old);
    BOOST_TEST_REQUIRE(at != std::string::npos, old);
    text.replace(at, old.size(), replacement);
    return small_building_with(text);
}

// An axis's point and an offset from the crossing past what a double holds: the column stood at the
// grid's origin, or on the crossing itself, without a word.
const Solid_Number_Row grid_number_rows[] = {
    {"#401=IFCCARTESIANPOINT((4000.,0.))", "#401=IFCCARTESIANPOINT((4000.,1.E400))"},
    {"(#406,#407),(0.,0.)", "(#406,#407),(1.E400,0.)"},
};

} // namespace

BOOST_AUTO_TEST_SUITE(hostile_numbers)

BOOST_DATA_TEST_CASE(a_grid_crossing_of_a_number_past_its_range_places_its_column_nowhere_and_names_it,
                     bdata::make(grid_number_rows), row) {
    Loaded_Numbers plain, loaded;
    BOOST_REQUIRE(plain.load_text(grid_replacing(row.old, row.old)) == model_load_ok);
    BOOST_TEST(plain.said().find("'Post'") == std::string::npos, plain.said());
    BOOST_TEST(std::isfinite(plain.box_of(IfcColumn)[0]));
    BOOST_REQUIRE(loaded.load_text(grid_replacing(row.old, row.replacement)) == model_load_ok);
    const std::string said = loaded.said();
    BOOST_TEST(said.find("'Post' is placed at coordinates out of range (not finite)") != std::string::npos,
               said);
    BOOST_TEST(std::isnan(loaded.box_of(IfcColumn)[0]));
}

BOOST_AUTO_TEST_SUITE_END()
