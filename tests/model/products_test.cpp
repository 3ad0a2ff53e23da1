/*
 * Checks products on their own and as read from STEP text: model and offset matrices, bounding
 * boxes, revision links, cache records, and the attributes of element classes. Cases either build
 * a product by hand or load a few STEP lines through Model_Fixture and fetch entities by their
 * number. The cache cases write an object to bytes, read it into a fresh one and compare. What
 * they expect can depend on the global cache_sub_version, which the cases that change it set back
 * to 5.
 */
#include "model/product/ifc_elements.h"
#include "model/product/ifc_grids.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "model_test_support.h"

#include "core/kv_buff.h"

#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <memory>

using OpenGL::Vector3d;
namespace tt = boost::test_tools;

namespace {

void add_box(OpenGL::Solid& s, const Vector3d& lo, const Vector3d& hi) {
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    s.add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    // Like the other faces, this one is wound counter-clockwise seen from outside: along +y, then
    // along +z, which gives a normal along +x. Swapping lo and hi on one axis would turn the whole
    // box inside out.
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
}

// Adds a mesh that belongs to the product itself, as against meshes reached through its
// representation. A second call adds another box and leaves the first in place.
void own_box(Ifc_Product& p, const Vector3d& lo, const Vector3d& hi) {
    p.solids.push_back(std::make_unique<OpenGL::Solid>());
    add_box(*p.solids.back(), lo, hi);
}

// The point is taken by value because transform_point changes it in place.
Vector3d apply(const OpenGL::Matrix& m, Vector3d p) {
    m.transform_point(p);
    return p;
}

// Nested local placements: #10 at (1, 2, 3) relative to #20 at (10, 0, 0) turned 90 degrees about z.
const char* nested_placements = "#1=IFCCARTESIANPOINT((10.,0.,0.));\n"
                                "#2=IFCDIRECTION((0.,0.,1.));\n"
                                "#3=IFCDIRECTION((0.,1.,0.));\n"
                                "#4=IFCAXIS2PLACEMENT3D(#1,#2,#3);\n"
                                "#20=IFCLOCALPLACEMENT($,#4);\n"
                                "#5=IFCCARTESIANPOINT((1.,2.,3.));\n"
                                "#6=IFCAXIS2PLACEMENT3D(#5,$,$);\n"
                                "#10=IFCLOCALPLACEMENT(#20,#6);\n"
                                "#30=IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH',$,'Wall',$,$,#10,$,$,$);\n";

} // namespace

BOOST_AUTO_TEST_SUITE(products)

BOOST_AUTO_TEST_CASE(model_matrix_of_nested_placements_is_their_product) {
    Model_Fixture f;
    // A result of 0 means the text was read without error. The case ends here otherwise, since the
    // lookups below would find nothing to work on.
    BOOST_TEST_REQUIRE(f.load(nested_placements) == 0);
    auto* wall = f.get<Ifc_Element>(30);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(wall->ObjectPlacement != nullptr);
    OpenGL::Matrix m;
    wall->build_model_matrix(m, 1.0);
    // The local point (1, 2, 3) turned by 90 degrees about z is (-2, 1, 3), then moved by (10, 0, 0).
    const Vector3d p = apply(m, Vector3d(0, 0, 0));
    BOOST_TEST(p.x == 8.0, tt::tolerance(1e-12));
    BOOST_TEST(p.y == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(p.z == 3.0, tt::tolerance(1e-12));
    // Scale 0.001 scales the placed point down with the rest.
    OpenGL::Matrix s;
    wall->build_model_matrix(s, 0.001);
    // The scale is applied after the placements: (1000, 0, 0) becomes (1001, 2, 3) in #10, (-2,
    // 1001, 3) after the turn, (8, 1001, 3) after the move, and (0.008, 1.001, 0.003) after
    // scaling.
    BOOST_TEST(apply(s, Vector3d(1000, 0, 0)).x == 0.008, tt::tolerance(1e-12));
    BOOST_TEST(apply(s, Vector3d(1000, 0, 0)).y == 1.001, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(file_position_and_model_centre_enter_the_model_matrix) {
    Ifc_Product p;
    Ifc_File_Frame file;
    file.position_mm = Vector3d(1000, 0, 0);
    p.owning_file = &file;
    OpenGL::Matrix m;
    p.build_model_matrix(m, 1.0);
    // The file position is given in millimetres and enters in metres: 1000 becomes 1.
    BOOST_TEST(apply(m, Vector3d(0, 0, 0)).x == 1.0);
    // Scale 0 skips the file position and the axes and shrinks everything to a point.
    OpenGL::Matrix z;
    p.build_model_matrix(z, 0.0);
    BOOST_TEST(apply(z, Vector3d(5, 5, 5)).x == 0.0);
    global_model_offset = Vector3d(0.5, 0, 0);
    OpenGL::Matrix c;
    p.build_model_matrix(c, 1.0);
    // Put back before the check, because the offset is a global and would shift the matrices of
    // later cases.
    global_model_offset = Vector3d(0, 0, 0);
    // The model centre is subtracted. The file position still gives 1, and 1 - 0.5 = 0.5.
    BOOST_TEST(apply(c, Vector3d(0, 0, 0)).x == 0.5);
}

BOOST_AUTO_TEST_CASE(offset_moves_the_world_box_and_the_angle_does_not) {
    Ifc_Product p;
    own_box(p, Vector3d(0, 0, 0), Vector3d(2, 1, 1));
    Vector3d lo, hi;
    p.get_bounding_box(lo, hi);
    BOOST_TEST(hi.x == 2.0);
    p.offset = Vector3d(1, 0, 0);
    p.offset_angle = 90;
    p.update_offset_matrix();
    p.get_bounding_box(lo, hi);
    // The box [0, 2] becomes [1, 3], with its centre at 2. Had the angle of 90 degrees counted,
    // the box would reach along y instead.
    BOOST_TEST(lo.x == 1.0);
    BOOST_TEST(hi.x == 3.0);
    BOOST_TEST(p.centre.x == 2.0);
    // The offset matrix turns the drawn product about z through the origin, then moves it.
    const Vector3d q = apply(p.offset_matrix(), Vector3d(1, 0, 0));
    // The point (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0). Moving first would give
    // (0, 2, 0).
    BOOST_TEST(q.x == 1.0, tt::tolerance(1e-12));
    BOOST_TEST(q.y == 1.0, tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(offset_matrices_are_the_ones_made_from_the_offsets_and_kept_only_once_moved) {
    // The matrix read is the one the offset and angle make, to the last bit; a product keeps a
    // matrix of its own only from the first offset other than none, and keeps it when moved back.
    struct Case {
        Vector3d offset;
        double angle;
        bool own_matrix;
    };
    // Negative zero compares equal to zero and so counts as no offset. A full turn of 360 degrees
    // is not reduced to 0 and does count, although it moves nothing.
    const Case cases[] = {
        {Vector3d(0, 0, 0), 0, false},   {Vector3d(0, 0, 0), -0.0, false}, {Vector3d(-0.0, 0, 0), 0, false},
        {Vector3d(1, 0, 0), 0, true},    {Vector3d(0, 0, 0), 90, true},    {Vector3d(0.5, -2, 3), 30, true},
        {Vector3d(0, 0, 0), 360, true},
    };
    for (const Case& c : cases) {
        BOOST_TEST_CONTEXT("offset " << c.offset.x << " " << c.offset.y << " " << c.offset.z << " angle "
                                     << c.angle) {
            OpenGL::Matrix expected;
            // Translate comes before rotate in the calls, which means that a point is turned first
            // and moved after.
            expected.translate(c.offset.x, c.offset.y, c.offset.z);
            expected.rotate_degrees(c.angle, 0, 0, 1);
            Ifc_Product p;
            own_box(p, Vector3d(0, 0, 0), Vector3d(2, 1, 1));
            BOOST_TEST(!p.holds_offset_matrix());
            // memcmp compares bits, so even 0.0 against -0.0 would fail. A product without a
            // matrix of its own must still hand out an exact identity.
            BOOST_TEST(std::memcmp(p.offset_matrix().m, OpenGL::Matrix().m, sizeof expected.m) == 0);
            p.offset = c.offset;
            p.offset_angle = c.angle;
            p.update_offset_matrix();
            BOOST_TEST(std::memcmp(p.offset_matrix().m, expected.m, sizeof expected.m) == 0);
            BOOST_TEST(p.holds_offset_matrix() == c.own_matrix);
            // Moved back: the identity again, in the matrix it keeps.
            const OpenGL::Matrix* kept = &p.offset_matrix();
            p.offset = Vector3d(0, 0, 0);
            p.offset_angle = 0;
            p.update_offset_matrix();
            BOOST_TEST(std::memcmp(p.offset_matrix().m, OpenGL::Matrix().m, sizeof expected.m) == 0);
            BOOST_TEST(p.holds_offset_matrix() == c.own_matrix);
            // The address has to stay the same only for a product that owns its matrix; moving
            // back refills that matrix instead of dropping it.
            if (c.own_matrix) BOOST_TEST((&p.offset_matrix() == kept));
            Vector3d lo, hi;
            p.get_bounding_box(lo, hi);
            // Back at [0, 2]: the box is worked out from the present offset and keeps nothing of
            // the earlier one.
            BOOST_TEST(lo.x == 0.0);
            BOOST_TEST(hi.x == 2.0);
        }
    }
    // A matrix set whole, and one changed in place.
    Ifc_Product p;
    OpenGL::Matrix mirror;
    mirror.scale(-1, 1, 1);
    p.set_offset_matrix(mirror);
    BOOST_TEST(p.holds_offset_matrix());
    BOOST_TEST(p.offset_matrix().m[0] == -1.0);
    Ifc_Product q;
    // Asking for a matrix to change gives the product one of its own, starting as the identity.
    // Element 12 is the move along x, so x = 1 ends at 1 + 4 = 5.
    q.offset_matrix_to_change().m[12] = 4;
    BOOST_TEST(apply(q.offset_matrix(), Vector3d(1, 0, 0)).x == 5.0);
}

BOOST_AUTO_TEST_CASE(product_without_geometry_keeps_an_empty_box_and_zero_centre) {
    Ifc_Product p;
    Vector3d lo, hi;
    p.get_bounding_box(lo, hi);
    // An empty box is inverted, with lo above hi, so that the first point taken in by minimum and
    // maximum sets both ends. Callers have to allow for this before they use the corners.
    BOOST_TEST(lo.x == DBL_MAX);
    BOOST_TEST(hi.x == -DBL_MAX);
    // The centre is given as zero here and not worked out from the inverted corners.
    BOOST_TEST(p.update_bounding_box().x == 0.0);
    BOOST_TEST(p.get_mesh_centre().x == 0.0);
}

BOOST_AUTO_TEST_CASE(revision_flags_and_links) {
    Ifc_Product p;
    p.revision_state = 3;
    // Only the named bit goes: 3 is 1 + 2 and leaves 1, and 6 is 4 + 2 and leaves 4.
    p.remove_revision_flags(2);
    BOOST_TEST(p.revision_state == 1);
    p.revision_state = 6;
    p.remove_revision_flags(2);
    BOOST_TEST(p.revision_state == 4);
    p.revision_state = 1;
    p.add_revision_flags(8);
    // Adding is not a plain OR: 1 with 8 added gives 8 and not 9, so the earlier flag 1 is
    // dropped.
    BOOST_TEST(p.revision_state == 8);
    // Destroying the middle of three revisions leaves the other two linked.
    Ifc_Product a;
    Ifc_Product c;
    // On the heap so that it can be destroyed while its two neighbours live on.
    auto* b = new Ifc_Product();
    a.next_revision = b, b->previous_revision = &a;
    b->next_revision = &c, c.previous_revision = b;
    a.revision_state = revision_geometry_old;
    delete b;
    // The destructor joins its neighbours in both directions. Without that, each of them would
    // keep a pointer to freed memory.
    BOOST_TEST(a.next_revision == &c);
    BOOST_TEST(c.previous_revision == &a);
    BOOST_TEST(a.newest_revision() == &c);
}

BOOST_AUTO_TEST_CASE(product_cache_record_round_trips_with_counter_identities) {
    Model_Fixture f;
    Ifc_Product p;
    p.id = 7;
    own_box(p, Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    p.revision_state = revision_added;
    p.face_override = Explicit_Colour{1, {10, 20, 30, 40}, 1};
    Ifc_Product next;
    p.next_revision = &next;
    next.previous_revision = &p;
    const std::vector<uint8_t> bytes = cache_bytes(p);
    // Identities are small counters, never addresses.
    BOOST_TEST(p.cache_identity < 1000000u);
    // Only p was written, yet the revision it links to has an identity too, because p's record has
    // to name it.
    BOOST_TEST(next.cache_identity != 0u);
    Ifc_Product q;
    read_cache_bytes(q, bytes);
    BOOST_TEST(q.id == 7);
    BOOST_TEST(q.revision_state == revision_added);
    BOOST_TEST(q.solids.size() == 1u);
    BOOST_TEST(q.face_override.colour.blue == 30);
    BOOST_TEST(q.face_override.keep_alpha == 1);
    BOOST_TEST(q.cache_identity == p.cache_identity);
    // The link comes back as a number, the identity of the next revision, and not as a pointer.
    BOOST_TEST(q.next_identity == next.cache_identity);
    // Writing the copy again must give the same bytes, which also covers written fields that are
    // not compared one by one above.
    BOOST_TEST(cache_bytes(q) == bytes);
}

struct Crafted_Row {
    const char* name;
    std::size_t offset; // bytes kept of the record, or where the count is forged
    uint32_t forged;    // 0: truncate at offset
};
// Boost prints the row of a data-driven case to name it, so the type needs this operator.
std::ostream& operator<<(std::ostream& out, const Crafted_Row& row) {
    return out << row.name;
}

// An offset of 0 stands for a place worked out in the case itself, as the solid count has no fixed
// position. Read as signed 32-bit numbers, the two forged counts are the largest positive value
// and -16.
const Crafted_Row crafted_rows[] = {{"truncated in the product block", 30, 0},
                                    {"truncated in the solid list", 0, 0},
                                    {"huge solid count", 0, 0x7FFFFFFF},
                                    {"negative solid count", 0, 0xFFFFFFF0}};

BOOST_DATA_TEST_CASE(crafted_product_records_fail_cleanly, boost::unit_test::data::make(crafted_rows), row) {
    Model_Fixture f;
    Ifc_Product p;
    p.id = 3;
    own_box(p, Vector3d(0, 0, 0), Vector3d(1, 1, 1));
    std::vector<uint8_t> bytes = cache_bytes(p);
    // The solid count follows the product block; find it by writing a product without solids.
    Ifc_Product empty;
    empty.id = 3;
    // A record without solids ends with the count and a fixed tail of 4 + 8 + 8 + 8 + 2 = 30
    // bytes. Going back 30 and then 4 more lands on the count. The id is the same in both
    // products, and what comes before the count must have the same length in both. The sum has to
    // follow if fields are added after the solid list.
    const std::size_t count_at = cache_bytes(empty).size() - (4 + 8 + 8 + 8 + 2) - 4;
    if (row.forged != 0) {
        // Only the four count bytes change; the data of one solid still follows, so the reader
        // runs out of bytes or has to refuse the count.
        std::memcpy(bytes.data() + count_at, &row.forged, 4);
    } else {
        // The first row keeps 30 bytes and ends inside the product block. The second keeps the
        // count and 6 bytes of the first solid.
        bytes.resize(row.offset != 0 ? row.offset : count_at + 10);
    }
    Ifc_Product q;
    BOOST_CHECK_THROW(read_cache_bytes(q, bytes), KvReadException);
}

BOOST_AUTO_TEST_CASE(mirrored_mapped_item_gives_an_outward_copy_and_the_box) {
    Model_Fixture f;
    // A 2 x 1 profile extruded by 3 is mapped through an operator that moves it to x = 10 and
    // scales y by -1, which mirrors it.
    BOOST_TEST_REQUIRE(f.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
                              "#4=IFCCARTESIANPOINT((0.,0.));\n#3=IFCAXIS2PLACEMENT2D(#4,$);\n"
                              "#5=IFCRECTANGLEPROFILEDEF(.AREA.,$,#3,2.,1.);\n#6=IFCDIRECTION((0.,0.,1.));\n"
                              "#7=IFCEXTRUDEDAREASOLID(#5,#2,#6,3.);\n"
                              "#8=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#7));\n"
                              "#9=IFCREPRESENTATIONMAP(#2,#8);\n#11=IFCCARTESIANPOINT((10.,0.,0.));\n"
                              "#10=IFCCARTESIANTRANSFORMATIONOPERATOR3DNONUNIFORM($,$,#11,1.,$,-1.,1.);\n"
                              "#12=IFCMAPPEDITEM(#9,#10);\n"
                              "#13=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#12));\n"
                              "#14=IFCSHAPEREPRESENTATION($,'AXIS','Curve2D',());\n"
                              "#15=IFCPRODUCTDEFINITIONSHAPE($,$,(#13,#14));\n#16=IFCLOCALPLACEMENT($,#2);\n"
                              "#17=IFCWALL('g',$,'w',$,$,#16,#15,$,$);\n") == 0);
    auto* wall = f.get<Ifc_Element>(17);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(wall->Representation != nullptr);
    BOOST_TEST(wall->Representation->shapes.count() == 1u);
    // The 'AXIS' representation is kept apart from the body shapes, so it adds no mesh to the
    // product.
    BOOST_TEST(wall->Representation->axes.count() == 1u);
    // The mesh is built in the mapped representation #8, not in the wall. The wall only refers to
    // it, so this has to come before any question about its geometry.
    f.get<Ifc_Representation>(8)->build_geometry();
    BOOST_TEST(wall->has_geometry());
    Ifc_Solid_Iterator meshes;
    meshes.set_product(wall);
    OpenGL::Solid* copy = meshes.first();
    BOOST_TEST_REQUIRE(copy != nullptr);
    // The mesh in #8 stays as it is; the iterator hands out a placed copy of it.
    BOOST_TEST(meshes.current_is_copy());
    std::uint8_t doubtful = 0;
    // The volume is signed, and mirroring turns the faces inward. A result of +6 (2 x 1 x 3) and
    // not -6 shows that the copy's faces were turned back.
    BOOST_TEST(copy->volume(doubtful) == 6.0, tt::tolerance(1e-9));
    BOOST_TEST(meshes.next() == nullptr);
    Vector3d lo, hi;
    BOOST_TEST(wall->get_mesh_bounds(lo, hi));
    // The profile is centred on its position, so x runs from -1 to 1 and, moved by 10, from 9 to
    // 11.
    BOOST_TEST(lo.x == 9.0, tt::tolerance(1e-9));
    BOOST_TEST(hi.x == 11.0, tt::tolerance(1e-9));
    BOOST_TEST(lo.y == -0.5, tt::tolerance(1e-9));
    BOOST_TEST(hi.z == 3.0, tt::tolerance(1e-9));
    // With own geometry the representation's meshes are left out.
    wall->own_geometry = 1;
    // The box found above is dropped first, so that the next call looks at the meshes again.
    wall->reset_bounding_box();
    // The wall has no meshes of its own, so once the mapped ones are left out there is nothing to
    // measure.
    BOOST_TEST(!wall->get_mesh_bounds(lo, hi));
}

BOOST_AUTO_TEST_CASE(further_element_classes_read_their_attributes) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCFLOWTERMINAL('a',$,'t',$,$,$,$,$,.USERDEFINED.);\n"
                              "#2=IFCSTAIRFLIGHT('b',$,'s',$,$,$,$,$,12,11,0.17,0.28,.STRAIGHT.);\n"
                              "#3=IFCMECHANICALFASTENER('c',$,'m',$,$,$,$,$,0.012,$,.BOLT.);\n"
                              "#4=IFCDISTRIBUTIONPORT('d',$,'p',$,$,$,$,.SOURCE.,.CABLE.,.ELECTRICAL.);\n"
                              "#5=IFCWALL('e',$,'w',$,$,$,$,$,$);\n") == 0);
    BOOST_TEST(f.get<Ifc_Distribution_Flow_Element>(1) != nullptr);
    BOOST_TEST(f.get<Ifc_Stair_Flight>(2)->NumberOfRiser.value == 12);
    // The four numbers are the risers, the treads, the riser height and the tread length, so 0.28
    // checks that the last of them was not mixed up with 0.17.
    BOOST_TEST(f.get<Ifc_Stair_Flight>(2)->TreadLength.value == 0.28);
    auto* fastener = f.get<Ifc_Mechanical_Fastener>(3);
    BOOST_TEST(fastener->NominalDiameter.set != 0);
    // A $ in the text leaves the set flag at 0, which tells a missing length from a length of 0.
    BOOST_TEST(fastener->NominalLength.set == 0);
    // -1 stands for an enumeration without a value.
    BOOST_TEST(f.get<Ifc_Distribution_Port>(4)->FlowDirection != -1);
    BOOST_TEST(f.get<Ifc_Element>(5)->category == 1); // walls take the wall colours
    // An unset nominal length stays unset through a cache of the current sub-version.
    cache_sub_version = written_cache_sub_version;
    Ifc_Mechanical_Fastener copy;
    const bool equal = cache_round_trips(*fastener, copy);
    cache_sub_version = 5;
    BOOST_TEST(equal);
    BOOST_TEST(copy.NominalLength.set == 0);
    BOOST_TEST(copy.NominalDiameter.value == 0.012);
}

BOOST_AUTO_TEST_CASE(flow_element_predefined_type_only_from_ifc4) {
    // The same line is read under two schemas. The ninth argument is a predefined type only in
    // IFC4, so under IFC2X3 it has to be passed over and the field stays at -1.
    const std::string terminal = "#1=IFCFLOWTERMINAL('a',$,'t',$,$,$,$,$,.USERDEFINED.);\n";
    Model_Fixture ifc4;
    BOOST_TEST_REQUIRE(ifc4.load(terminal, "IFC4") == 0);
    BOOST_TEST(ifc4.get<Ifc_Element>(1)->PredefinedType != -1);
    Model_Fixture ifc2x3;
    BOOST_TEST_REQUIRE(ifc2x3.load(terminal, "IFC2X3") == 0);
    BOOST_TEST(ifc2x3.get<Ifc_Element>(1)->PredefinedType == -1);
}

BOOST_AUTO_TEST_CASE(grid_keeps_its_axes_through_the_cache) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.));\n"
               "#3=IFCPOLYLINE((#1,#2));\n#4=IFCGRIDAXIS('A',#3,.T.);\n#5=IFCGRIDAXIS('B',#3,.T.);\n"
               "#6=IFCGRIDAXIS('1',#3,.T.);\n#7=IFCGRID('g',$,'Grid',$,$,$,$,(#4,#5),(#6),$,$);\n") == 0);
    auto* grid = f.get<Ifc_Grid>(7);
    BOOST_TEST_REQUIRE(grid != nullptr);
    BOOST_TEST(grid->UAxes.count() == 2u);
    BOOST_TEST(grid->VAxes.count() == 1u);
    // The axes keep the order of the list in the text: index 1 is the second one, 'B'.
    BOOST_TEST((std::u16string(grid->UAxes[1]->AxisTag) == u"B"));
    Ifc_Grid copy;
    BOOST_TEST(cache_round_trips(*grid, copy));
    BOOST_TEST(copy.UAxes.count() == 2u);
    // The W axes were given as $, and a missing list comes back from the cache as an empty one.
    BOOST_TEST(copy.WAxes.count() == 0u);
}

BOOST_AUTO_TEST_CASE(element_predefined_type_argument_by_type_code) {
    Model_Fixture f;
    // The place of the predefined type depends on the class: it is the ninth argument of the wall
    // but the eleventh of the window, after height and width. The kerb's ninth argument is a
    // boolean and must not be taken for a predefined type.
    BOOST_TEST_REQUIRE(f.load("#1=IFCWALL('g1',$,'w',$,$,$,$,'T1',.SOLIDWALL.);\n"
                              "#2=IFCWINDOW('g2',$,'n',$,$,$,$,$,2.,1.,.WINDOW.,$,$);\n"
                              "#3=IFCKERB('g3',$,'k',$,$,$,$,$,.T.);\n") == 0);
    BOOST_TEST(f.get<Ifc_Element>(1)->PredefinedType != -1);
    BOOST_TEST(f.get<Ifc_Element>(2)->PredefinedType != -1);
    BOOST_TEST(f.get<Ifc_Window>(2)->OverallHeight.set == 1);
    BOOST_TEST(f.get<Ifc_Element>(3)->PredefinedType == -1);
    BOOST_TEST((std::u16string(f.get<Ifc_Element>(1)->Tag) == u"T1"));
}

BOOST_AUTO_TEST_CASE(door_without_height_stays_unset_through_the_cache) {
    Model_Fixture f;
    cache_sub_version = written_cache_sub_version;
    Ifc_Door d;
    // Only the width is set, so the height shows whether the set flag itself is stored or merely a
    // value of 0.
    set_optional_number(d.OverallWidth, 0.9);
    Ifc_Door e;
    BOOST_TEST(cache_round_trips(d, e));
    BOOST_TEST(e.OverallHeight.set == 0);
    BOOST_TEST(e.OverallWidth.set != 0);
    // A cache of 5 holds the flags too (the builds before wrote these records under a header of 5);
    // a door block of the layout before them keeps the values only, and reads them as set.
    cache_sub_version = 5;
    Ifc_Door under_5;
    read_cache_bytes(under_5, cache_bytes(d));
    BOOST_TEST(under_5.OverallHeight.set == 0);
    BOOST_TEST(under_5.OverallWidth.set != 0);
    KvBuff record;
    KvBuff scratch;
    // The qualified call writes just the base class part of the door, and the size of that record
    // tells where the door's own block begins.
    d.Ifc_Built_Element::write_cache(record, scratch, -1);
    // Takes one byte off the end of the door's block to get the layout without the flags; the
    // check below makes sure that exactly one byte is gone.
    const std::vector<uint8_t> older = without_block_tail(cache_bytes(d), record.size(), 1);
    BOOST_TEST_REQUIRE(older.size() + 1 == cache_bytes(d).size());
    Ifc_Door old;
    read_cache_bytes(old, older);
    // Without flags the reader cannot tell a missing height from a given one, so even the height
    // that was never set comes back as set.
    BOOST_TEST(old.OverallHeight.set != 0);
    BOOST_TEST(old.OverallWidth.set != 0);
    BOOST_TEST(old.OverallWidth.value == 0.9);
    cache_sub_version = 5;
}

BOOST_AUTO_TEST_SUITE_END()
