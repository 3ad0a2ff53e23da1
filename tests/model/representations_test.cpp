// Representations, representation maps and mapped items, and the matrices of the
// Cartesian transformation operators.
#include "model/geometry/ifc_representations.h"

#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_placements.h"
#include "model_test_support.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <ostream>
#include <string>

namespace bdata = boost::unit_test::data;

namespace {

bool near(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fabs(a.z - b.z) < 1e-9;
}

// The operator of record #9 of the fixture, applied to the identity.
OpenGL::Matrix operator_matrix(Model_Fixture& model, const std::string& record) {
    BOOST_TEST_REQUIRE(model.load("#1=IFCDIRECTION((0.,1.));\n#2=IFCDIRECTION((0.,0.,0.));\n"
                                  "#3=IFCDIRECTION((1.,0.,0.));\n#4=IFCCARTESIANPOINT((3.,4.,5.));\n" +
                                  record + "\n") == step_read_ok);
    auto* op = model.get<Ifc_Cartesian_Transformation_Operator>(9);
    BOOST_TEST_REQUIRE(op != nullptr);
    OpenGL::Matrix m;
    op->apply(m);
    return m;
}

struct Operator_Row {
    const char* name;
    const char* record;
    OpenGL::Vector3d point;
    OpenGL::Vector3d expected;
};

std::ostream& operator<<(std::ostream& os, const Operator_Row& row) {
    return os << row.name;
}

const Operator_Row operator_rows[] = {
    {"2D without scale scales by 1",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,$);",
     {1, 2, 3},
     {1, 2, 3}},
    {"2D scale 0 scales by 1", "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,$,0.);", {1, 2, 3}, {1, 2, 3}},
    {"2D non-uniform, Scale2 unset takes Scale",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM($,$,$,2.5,$);",
     {1, 2, 3},
     {2.5, 5, 3}},
    {"2D non-uniform with its own Scale2",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM($,$,$,2.,3.);",
     {1, 1, 1},
     {2, 3, 1}},
    {"2D with only Axis1 (0, 1) turns by 90 degrees",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#1,$,$,$);",
     {1, 0, 0},
     {0, 1, 0}},
    {"2D turned: y becomes (-1, 0)",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D(#1,$,$,$);",
     {0, 1, 0},
     {-1, 0, 0}},
    {"2D non-uniform turned",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2DNONUNIFORM(#1,$,$,1.,2.);",
     {0, 1, 0},
     {-2, 0, 0}},
    {"2D origin then scale", "#9=IFCCARTESIANTRANSFORMATIONOPERATOR2D($,$,#4,2.);", {1, 1, 0}, {5, 6, 5}},
    {"3D uniform scale and origin",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#4,2.,$);",
     {1, 1, 1},
     {5, 6, 7}},
    {"3D with only Axis3 (1, 0, 0) derives no axis",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,$,$,#3);",
     {0, 0, 1},
     {1, 0, 0}},
    {"3D degenerate frame keeps x",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,$,$,#3);",
     {1, 0, 0},
     {1, 0, 0}},
    {"a zero axis collapses its column",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3D(#2,$,$,$,$);",
     {1, 2, 3},
     {0, 2, 3}},
    {"3D non-uniform, unset scales take Scale",
     "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,$,2.,$,3.,$);",
     {1, 1, 1},
     {2, 3, 2}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(representations)

BOOST_DATA_TEST_CASE(operator_matrices, bdata::make(operator_rows), row) {
    Model_Fixture model;
    const OpenGL::Matrix m = operator_matrix(model, row.record);
    const OpenGL::Vector3d got = m.transformed_point(row.point);
    BOOST_TEST(near(got, row.expected), "got " << got.x << ", " << got.y << ", " << got.z);
}

BOOST_AUTO_TEST_CASE(operator_matrix_is_computed_once_and_kept) {
    Model_Fixture model;
    operator_matrix(model, "#9=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#4,1.,$);");
    auto* op = model.get<Ifc_Cartesian_Transformation_Operator>(9);
    BOOST_TEST(op->matrix_computed());
    op->Scale = 10; // a later change is not seen: the matrix is cached
    OpenGL::Matrix m;
    op->apply(m);
    BOOST_TEST(near(m.transformed_point({0, 0, 0}), {3, 4, 5}));
    BOOST_TEST(near(m.transformed_point({1, 0, 0}), {4, 4, 5}));
}

constexpr const char* mapped_fixture =
    "#1=IFCCARTESIANPOINT((0.,5.,0.));\n"
    "#2=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#1,2.,$);\n"
    "#3=IFCCARTESIANPOINT((10.,0.,0.));\n"
    "#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
    "#5=IFCSHAPEREPRESENTATION($,'Body','Brep',(#3,#99));\n"
    "#6=IFCREPRESENTATIONMAP(#4,#5);\n"
    "#7=IFCMAPPEDITEM(#6,#2);\n"
    "#8=IFCREPRESENTATIONMAP($,#5);\n"
    "#9=IFCMAPPEDITEM(#8,$);\n"
    "#10=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#7,#9));\n";

BOOST_AUTO_TEST_CASE(mapped_item_places_by_origin_times_operator) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* item = model.get<Ifc_Mapped_Item>(7);
    BOOST_TEST_REQUIRE(item != nullptr);
    BOOST_TEST(item->item_kind == IfcMappedItem);
    OpenGL::Matrix m;
    m.translate(0, 0, 100);
    item->apply_mapping(m);
    // (0, 0, 100) + origin (10, 0, 0) + operator origin (0, 5, 0) + 2 p
    BOOST_TEST(near(m.transformed_point({1, 1, 1}), {12, 7, 102}));
}

BOOST_AUTO_TEST_CASE(mapped_item_without_origin_and_target_leaves_the_matrix) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    OpenGL::Matrix m;
    m.translate(1, 2, 3);
    const OpenGL::Matrix before = m;
    model.get<Ifc_Mapped_Item>(9)->apply_mapping(m);
    BOOST_TEST((m == before));
}

BOOST_AUTO_TEST_CASE(representation_reads_its_attributes_and_skips_unresolved_items) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* rep = model.get<Ifc_Representation>(5);
    BOOST_TEST_REQUIRE(rep != nullptr);
    BOOST_TEST(UnicodeString(rep->RepresentationIdentifier) == UnicodeString(u"Body"));
    BOOST_TEST(rep->RepresentationType == "Brep");
    BOOST_TEST(rep->Items.count() == 1u); // #99 is no record
    auto* outer = model.get<Ifc_Representation>(10);
    BOOST_TEST(outer->Items.count() == 2u);
    BOOST_TEST(outer->Items[0] == model.get<Ifc_Mapped_Item>(7));
}

struct Type_Row {
    const char* name;
    const char* written; // the type attribute as the file writes it
    const char* expected; // its UTF-8 text
};

std::ostream& operator<<(std::ostream& os, const Type_Row& row) {
    return os << row.name;
}

const Type_Row type_rows[] = {
    {"plain word", "'SweptSolid'", "SweptSolid"},
    {"longer than a short string", "'MappedRepresentation'", "MappedRepresentation"},
    {"empty", "''", ""},
    {"unset", "$", ""},
    {"accented letter after ASCII", "'Fl\\X2\\00E4\\X0\\che'", "Fl\xC3\xA4" "che"},
    {"letter outside the basic plane", "'\\X4\\0001F600\\X0\\'", "\xF0\x9F\x98\x80"},
    {"ASCII control and punctuation kept", "'a\\X2\\0009\\X0\\-b_2'", "a\t-b_2"},
};

BOOST_DATA_TEST_CASE(representation_type_is_its_utf8_text, bdata::make(type_rows), row) {
    Model_Fixture model;
    const std::string record = std::string("#5=IFCSHAPEREPRESENTATION($,'Body',") + row.written + ",());\n";
    BOOST_TEST_REQUIRE(model.load(record) == step_read_ok);
    auto* rep = model.get<Ifc_Representation>(5);
    BOOST_TEST_REQUIRE(rep != nullptr);
    BOOST_TEST(rep->RepresentationType == std::string(row.expected));
}

BOOST_AUTO_TEST_CASE(representation_without_items_reports_nothing) {
    Ifc_Representation rep;
    BOOST_TEST(rep.get_swept_profile() == nullptr);
    BOOST_TEST(rep.get_thickness() == 0);
    BOOST_TEST(rep.get_length() == 0);
    BOOST_TEST(rep.get_height() == 0);
    BOOST_TEST(!rep.has_geometry());
    Geometry_Quantities q;
    q.item_count = 1;
    rep.add_quantities(q);
    BOOST_TEST(q.item_count == 1);
}

// A geometric item with one face, used through maps two levels deep.
struct Nested_Maps {
    Nested_Maps() {
        solid.item_kind = IfcGeometricRepresentationItem;
        solid.mesh().add_triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        inner_rep.Items.add(&solid);
        inner_map.MappedRepresentation = &inner_rep;
        inner_item.item_kind = IfcMappedItem;
        inner_item.MappingSource = &inner_map;
        middle_rep.Items.add(&inner_item);
        outer_map.MappedRepresentation = &middle_rep;
        outer_item.item_kind = IfcMappedItem;
        outer_item.MappingSource = &outer_map;
        outer_rep.Items.add(&outer_item);
    }
    Ifc_Geometric_Representation_Item solid;
    Ifc_Representation inner_rep, middle_rep, outer_rep;
    Ifc_Representation_Map inner_map, outer_map;
    Ifc_Mapped_Item inner_item, outer_item;
};

BOOST_AUTO_TEST_CASE(geometry_is_found_through_nested_maps) {
    Nested_Maps maps;
    BOOST_TEST(maps.outer_rep.has_geometry());
    maps.solid.mesh().clear_faces();
    BOOST_TEST(!maps.outer_rep.has_geometry());
    Ifc_Representation empty_rep;
    Ifc_Representation_Map empty_map;
    empty_map.MappedRepresentation = &empty_rep;
    Ifc_Mapped_Item item;
    item.item_kind = IfcMappedItem;
    item.MappingSource = &empty_map;
    Ifc_Representation rep;
    rep.Items.add(&item);
    BOOST_TEST(!rep.has_geometry());
}

BOOST_AUTO_TEST_CASE(mapped_items_count_as_items_of_the_representation_and_set_the_flag) {
    Nested_Maps maps;
    Ifc_Item_Map keys{{&maps.solid, 0}};
    BOOST_TEST(maps.outer_rep.update_item_map(4, keys));
    BOOST_TEST(keys[&maps.solid] == 4);
    Geometry_Quantities q;
    q.item_count = 1;
    maps.outer_rep.add_quantities(q);
    BOOST_TEST(q.mapped_item);
    Ifc_Item_Map other{{&maps.middle_rep, 0}};
    BOOST_TEST(maps.outer_item.update_item_map(2, other));
    BOOST_TEST(other[&maps.middle_rep] == 2);
}

BOOST_AUTO_TEST_CASE(mapped_item_and_operator_survive_a_cache_round_trip) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* item = model.get<Ifc_Mapped_Item>(7);
    item->explicit_colour = Item_Colour{true, {10, 20, 30, 40}};
    item->optional_colours[2] = Item_Colour{true, {1, 2, 3, 4}};
    OpenGL::Matrix before;
    item->apply_mapping(before);

    Ifc_Mapped_Item read;
    BOOST_TEST(cache_round_trips(*item, read));
    BOOST_TEST(read.MappingSource == item->MappingSource);
    BOOST_TEST(read.MappingTarget == item->MappingTarget);
    BOOST_TEST(read.item_kind == IfcMappedItem);
    BOOST_TEST(read.explicit_colour.set);
    BOOST_TEST(read.explicit_colour.colour.blue == 30);
    BOOST_TEST(!read.optional_colours[0].set);
    BOOST_TEST(read.optional_colours[2].colour.alpha == 4);

    // The operator comes back as the base class with the matrix computed before saving.
    Ifc_Cartesian_Transformation_Operator op;
    BOOST_TEST(cache_round_trips(*item->MappingTarget, op));
    OpenGL::Matrix m;
    op.apply(m);
    OpenGL::Matrix expected;
    item->MappingTarget->apply(expected);
    BOOST_TEST((m == expected));
    BOOST_TEST(near(before.transformed_point({1, 1, 1}), {12, 7, 2}));
}

BOOST_AUTO_TEST_CASE(operator_never_computed_before_the_cache_gives_the_identity) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    Ifc_Cartesian_Transformation_Operator op;
    read_cache_bytes(op, cache_bytes(*model.get<Ifc_Cartesian_Transformation_Operator>(2)));
    BOOST_TEST(!op.matrix_computed());
    OpenGL::Matrix m;
    op.apply(m);
    BOOST_TEST((m == OpenGL::Matrix()));
}

BOOST_AUTO_TEST_CASE(representation_and_map_survive_a_cache_round_trip) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    auto* rep = model.get<Ifc_Representation>(10);
    Ifc_Representation read;
    BOOST_TEST(cache_round_trips(*rep, read));
    BOOST_TEST(rep->type_code == IfcRepresentation);
    BOOST_TEST(read.RepresentationType == "MappedRepresentation");
    BOOST_TEST(read.Items.count() == 2u);
    Ifc_Representation_Map map;
    BOOST_TEST(cache_round_trips(*model.get<Ifc_Representation_Map>(6), map));
    BOOST_TEST(map.MappingOrigin == model.get<Ifc_Representation_Map>(6)->MappingOrigin);
    BOOST_TEST(map.MappedRepresentation == model.get<Ifc_Representation>(5));
}

BOOST_AUTO_TEST_CASE(truncated_operator_record_throws) {
    Model_Fixture model;
    BOOST_TEST_REQUIRE(model.load(mapped_fixture) == step_read_ok);
    std::vector<uint8_t> bytes = cache_bytes(*model.get<Ifc_Cartesian_Transformation_Operator>(2));
    bytes.resize(bytes.size() - 8);
    Ifc_Cartesian_Transformation_Operator op;
    BOOST_CHECK_THROW(read_cache_bytes(op, bytes), KvReadException);
}

BOOST_AUTO_TEST_SUITE_END()
