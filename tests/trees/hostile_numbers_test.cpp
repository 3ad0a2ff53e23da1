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
    {"0.", "0"}, {"-1.", "-1"}, {"-2.5E-300", "-2.5e-300"}, {"$", ""}, {"1.", ""},
};

// A scale is above 0: a map written with a scale of 0 or below places the slab as a scale of 1 does
// and names the slab and its operator; an unset scale is 1 without a word.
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
