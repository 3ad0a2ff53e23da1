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

// A shape of which one point is a number past what a double holds, the rest fine: a face set whose
// point list holds one, a profile whose polyline passes through one. The product was drawn without
// the triangles of that point and without a word; it is left out and named.
const char* const shapes_with_one_point_out_of_range[] = {
    "#200=IFCCARTESIANPOINTLIST3D(((0.,0.,0.),(1000.,0.,0.),(1000.,1000.,0.),(0.,1000.,1.E400),(0.,0.,1000.))"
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
