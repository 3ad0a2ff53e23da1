// Product meshes through the model cache, product boxes of items drawn as lines, and what a
// freed or pruned product leaves behind.
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_roots.h"
#include "model/product/grp_tree_node.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_relation_index.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_trees.h"
#include "model_test_support.h"

#include "core/kv_buff.h"
#include "geometry/face.h"
#include "geometry/packed_faces.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <cstring>
#include <memory>
#include <vector>

using OpenGL::Vector3d;
namespace tt = boost::test_tools;

namespace {

std::unique_ptr<OpenGL::Solid> coloured_triangle() {
    auto s = std::make_unique<OpenGL::Solid>();
    s->add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    s->colour_set = 1;
    s->colour = OpenGL::Color{200, 40, 10, 128};
    s->oriented = 1;
    s->volume_factor = 0.5;
    return s;
}

} // namespace

BOOST_AUTO_TEST_SUITE(product_mesh_cache)

BOOST_AUTO_TEST_CASE(an_own_solid_keeps_its_colour_orientation_and_volume_factor_through_the_cache) {
    Ifc_Product p;
    p.solids.push_back(coloured_triangle());
    Ifc_Product q;
    BOOST_TEST(cache_round_trips(p, q));
    BOOST_TEST_REQUIRE(q.solids.size() == 1u);
    const OpenGL::Solid& s = *q.solids[0];
    BOOST_TEST(s.face_count == p.solids[0]->face_count);
    BOOST_TEST(s.colour_set == 1);
    BOOST_TEST((s.colour == OpenGL::Color{200, 40, 10, 128}));
    // The edges are drawn in the face colour halved.
    BOOST_TEST((s.second_colour == OpenGL::Color{100, 20, 5, 128}));
    BOOST_TEST(s.oriented == 1);
    BOOST_TEST(s.volume_factor == 0.5);
}

// A cache written by another session holds identities this session's counter has not reached:
// a product added to the model opened from it, and saved beside the products read, must not
// take one of theirs (the revision links are found again by identity).
BOOST_AUTO_TEST_CASE(identities_read_from_a_cache_are_never_handed_out_again) {
    const uint64_t ahead = next_cache_identity() + 1000;
    Ifc_Product written;
    written.cache_identity = ahead;
    written.next_identity = ahead + 7;
    Ifc_Product read;
    BOOST_TEST(cache_round_trips(written, read));
    BOOST_TEST(read.cache_identity == ahead);
    BOOST_TEST(next_cache_identity() > ahead + 7);
}

BOOST_AUTO_TEST_CASE(a_mesh_record_of_an_older_sub_version_reads_as_a_grey_mesh) {
    const auto source = coloured_triangle();
    KvBuff full;
    write_solid_record(full, *source);
    // Older records end after the three flag bytes: 14 bytes less.
    const std::vector<uint8_t> older(full.data(), full.data() + full.size() - 14);
    KvBuff block;
    block.attach(older.data(), static_cast<uint32_t>(older.size()));
    OpenGL::Solid mesh;
    read_solid_record(block, mesh);
    BOOST_TEST(mesh.face_count == source->face_count);
    BOOST_TEST(mesh.colour_set == 0);
    BOOST_TEST((mesh.colour == OpenGL::Color{192, 192, 192, 255}));
    BOOST_TEST(mesh.oriented == 0);
    BOOST_TEST(mesh.volume_factor == 1.0);
}

// The plain mesh record's layout, field by field: the face count, each face's corners as doubles
// and its normal as floats, the edge points, the flags, the volume factor and the colour. Meshes
// of no face, of one, and of faces past a run of 1,024 and short of two, with and without edges;
// their faces share no corner and no normal, which the numbered form would not hold in fewer
// bytes (tests/model/mesh_record_test.cpp has that form).
BOOST_AUTO_TEST_CASE(a_mesh_record_holds_its_fields_in_order) {
    for (const int triangles : {0, 1, 1400, 3000}) {
        OpenGL::Solid mesh;
        for (int i = 0; i < triangles; ++i) {
            const double x = i * 0.37 - 11.0;
            mesh.add_triangle({x, -0.0, 1e-300}, {x + 1, 2.5 + i, 3}, {x + 1, 7, -4.25 - 0.5 * i});
        }
        if (triangles % 2 == 1)
            for (int i = 0; i < triangles; ++i)
                mesh.edges.push_back(OpenGL::Vector3d(i * 0.5, -i * 1.25, 1.0 / (i + 1)));
        mesh.polyline = 1;
        mesh.edges_simplified = 1;
        mesh.edge_set_method = 2;
        mesh.oriented = 1;
        mesh.volume_factor = -0.75;
        mesh.colour_set = 1;
        mesh.colour = OpenGL::Color{1, 2, 3, 4};
        KvBuff expected;
        expected.write_uint(mesh.face_count);
        for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
            for (const Vector3d& corner : {f->p0, f->p1, f->p2})
                for (const double v : {corner.x, corner.y, corner.z})
                    expected.write_double(v);
            for (const float v : {f->normal.x, f->normal.y, f->normal.z})
                expected.write_float(v);
        }
        expected.write_uint(static_cast<uint32_t>(mesh.edges.size()));
        for (const Vector3d& p : mesh.edges)
            for (const double v : {p.x, p.y, p.z})
                expected.write_double(v);
        for (const uint8_t flag : {uint8_t{1}, uint8_t{1}, uint8_t{2}, uint8_t{1}})
            expected.write_byte(flag);
        expected.write_double(-0.75);
        expected.write_byte(1);
        expected.write_bytes(&mesh.colour, 4);
        KvBuff written;
        write_solid_record(written, mesh);
        BOOST_TEST_CONTEXT("triangles " << triangles) {
            BOOST_TEST(mesh.face_count == static_cast<uint32_t>(triangles));
            BOOST_TEST_REQUIRE(written.size() == expected.size());
            BOOST_TEST(std::memcmp(written.data(), expected.data(), expected.size()) == 0);
        }
    }
}

BOOST_AUTO_TEST_CASE(a_point_list_count_the_block_cannot_hold_throws_before_anything_is_added) {
    KvBuff block;
    block.write_uint(0x10000000u);
    write_vector3(block, Vector3d(1, 2, 3));
    KvBuff in;
    in.attach(block.data(), block.size());
    std::vector<Vector3d> points;
    BOOST_CHECK_THROW(read_vector3_list(in, points), KvReadException);
    BOOST_TEST(points.empty());
}

BOOST_AUTO_TEST_CASE(a_geometric_item_keeps_the_colour_of_its_mesh_through_the_cache) {
    Ifc_Geometric_Representation_Item item;
    item.mesh().add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    item.explicit_colour.set = true;
    item.explicit_colour.colour = OpenGL::Color{10, 20, 30, 255};
    item.mesh().colour_set = 1;
    item.mesh().colour = item.explicit_colour.colour;
    Ifc_Geometric_Representation_Item copy;
    BOOST_TEST(cache_round_trips(item, copy));
    // The display lists of a cached model take their base colour from the mesh.
    BOOST_TEST(copy.mesh().colour_set == 1);
    BOOST_TEST((copy.mesh().colour == OpenGL::Color{10, 20, 30, 255}));
}

namespace {

// The faces of a mesh, bit for bit, in their order.
std::vector<uint8_t> face_bytes(const OpenGL::Solid& mesh) {
    std::vector<uint8_t> out;
    for (const OpenGL::Face* f = mesh.first_face; f != nullptr; f = f->next) {
        for (const Vector3d* p : {&f->p0, &f->p1, &f->p2}) {
            const auto* at = reinterpret_cast<const uint8_t*>(p);
            out.insert(out.end(), at, at + sizeof(Vector3d));
        }
        const auto* at = reinterpret_cast<const uint8_t*>(&f->normal);
        out.insert(out.end(), at, at + sizeof f->normal);
    }
    return out;
}

struct Sub_Version {
    explicit Sub_Version(int v) : saved(cache_sub_version) { cache_sub_version = v; }
    ~Sub_Version() { cache_sub_version = saved; }
    int saved;
};

// An item of a box mesh with creases, packed or not.
void make_box_item(Ifc_Geometric_Representation_Item& item, bool packed) {
    OpenGL::Solid& mesh = item.mesh();
    mesh.add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    mesh.add_quad({0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2});
    mesh.add_quad({0, 0, 0}, {1, 0, 0}, {1, 0, 2}, {0, 0, 2});
    mesh.edges = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {7, 7, 7}, {0, 0, 2}};
    if (packed) BOOST_TEST_REQUIRE(item.pack_faces());
}

} // namespace

// An item whose faces the saving model held packed (its one placed copy made) comes back packed,
// holding the same block of packed faces, which unpacks to the faces bit for bit; an item held
// unpacked comes back unpacked. The record tells its own form: read alike under older headers.
BOOST_AUTO_TEST_CASE(an_items_packed_faces_come_back_packed_through_the_cache) {
    for (const int version : {written_cache_sub_version, 5}) {
        Sub_Version read_as(version);
        for (const bool packed : {true, false}) {
            BOOST_TEST_CONTEXT("sub-version " << version << ", packed " << packed) {
                Ifc_Geometric_Representation_Item item, reference;
                make_box_item(item, packed);
                make_box_item(reference, false);
                const std::vector<uint8_t> bytes = cache_bytes(item);
                Ifc_Geometric_Representation_Item copy;
                read_cache_bytes(copy, bytes);
                BOOST_TEST(copy.faces_packed() == packed);
                BOOST_TEST(copy.held_face_count() == reference.mesh().face_count);
                BOOST_TEST(cache_bytes(copy) == bytes);
                if (packed) {
                    // Read again, the faces are the block held already: no block more is held.
                    const std::size_t held = OpenGL::Packed_Faces::held_count();
                    Ifc_Geometric_Representation_Item other;
                    read_cache_bytes(other, bytes);
                    BOOST_TEST(OpenGL::Packed_Faces::held_count() == held);
                }
                BOOST_TEST(face_bytes(copy.mesh()) == face_bytes(reference.mesh()));
                BOOST_TEST(!copy.faces_packed());
                BOOST_TEST(copy.mesh().edges.size() == reference.mesh().edges.size());
                for (std::size_t i = 0; i < reference.mesh().edges.size(); ++i) {
                    const Vector3d read = copy.mesh().edges[i], made = reference.mesh().edges[i];
                    BOOST_TEST(std::memcmp(&read, &made, sizeof read) == 0);
                }
            }
        }
    }
}

// An item holding the faces another item's record of the same cache holds whole names that item:
// its record keeps its own edge points and fields, not the faces. A record read alone (no cache's
// read to give the faces) is refused; in a cache's read it is noted with the item named and the
// faces' count, its mesh's edge points bit for bit, and its faces given later.
BOOST_AUTO_TEST_CASE(an_item_naming_another_items_packed_faces_is_read_only_within_a_caches_read) {
    Ifc_Geometric_Representation_Item first, second;
    first.id = 4;
    second.id = 9;
    make_box_item(first, true);
    make_box_item(second, true);
    second.held_mesh().edges = {{5, 5, 5}, {-0.0, 0, 0}, {5, 5, 5}};
    Written_Packed_Faces written;
    set_written_packed_faces(&written);
    const std::vector<uint8_t> whole = cache_bytes(first);
    const std::vector<uint8_t> naming = cache_bytes(second);
    set_written_packed_faces(nullptr);
    BOOST_TEST(written.holders.size() == 1u);
    BOOST_TEST(naming.size() < whole.size());
    // Outside a cache's writing it holds its faces as before.
    const std::vector<uint8_t> alone = cache_bytes(second);
    BOOST_TEST(alone.size() > naming.size());
    {
        Ifc_Geometric_Representation_Item copy;
        BOOST_CHECK_THROW(read_cache_bytes(copy, naming), KvReadException);
    }
    Named_Packed_Faces notes;
    set_named_packed_faces(&notes);
    Ifc_Geometric_Representation_Item copy;
    read_cache_bytes(copy, naming);
    set_named_packed_faces(nullptr);
    const std::vector<Named_Packed_Faces::Note> noted = notes.take();
    BOOST_TEST_REQUIRE(noted.size() == 1u);
    BOOST_TEST(noted[0].item == &copy);
    BOOST_TEST(noted[0].holder_id == 4);
    BOOST_TEST(noted[0].faces == first.held_face_count());
    BOOST_TEST(!copy.faces_packed());
    BOOST_TEST(copy.held_mesh().face_count == 0u);
    BOOST_TEST_REQUIRE(copy.held_mesh().edges.size() == 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Vector3d read = copy.held_mesh().edges[i], made = second.held_mesh().edges[i];
        BOOST_TEST(std::memcmp(&read, &made, sizeof read) == 0);
    }
    // Given the named faces, it writes the same record again.
    copy.take_packed_faces(first.hold_packed_faces().release());
    BOOST_TEST(copy.held_face_count() == first.held_face_count());
    set_written_packed_faces(&written);
    BOOST_TEST(cache_bytes(copy) == naming);
    set_written_packed_faces(nullptr);
    BOOST_TEST(cache_bytes(copy) == alone);
}

// A polyline along x as a direct item, and one up z mapped 5 along y.
const char* const curve_product =
    "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((10.,0.,0.));\n#3=IFCPOLYLINE((#1,#2));\n"
    "#4=IFCSHAPEREPRESENTATION($,'Body','Curve3D',(#3));\n"
    "#5=IFCCARTESIANPOINT((0.,0.,4.));\n#6=IFCPOLYLINE((#1,#5));\n"
    "#7=IFCSHAPEREPRESENTATION($,'Body','Curve3D',(#6));\n#8=IFCAXIS2PLACEMENT3D(#1,$,$);\n"
    "#9=IFCREPRESENTATIONMAP(#8,#7);\n#11=IFCCARTESIANPOINT((0.,5.,0.));\n"
    "#10=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#11,1.,$);\n#12=IFCMAPPEDITEM(#9,#10);\n"
    "#13=IFCSHAPEREPRESENTATION($,'Body','MappedRepresentation',(#12));\n"
    "#15=IFCPRODUCTDEFINITIONSHAPE($,$,(#4,#13));\n#16=IFCLOCALPLACEMENT($,#8);\n"
    "#17=IFCANNOTATION('g',$,'a',$,$,#16,#15);\n";

BOOST_AUTO_TEST_CASE(curve_items_direct_and_mapped_widen_the_product_box) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load(curve_product) == 0);
    auto* product = f.get<Ifc_Product>(17);
    BOOST_TEST_REQUIRE(product != nullptr);
    Vector3d lo, hi;
    BOOST_TEST_REQUIRE(product->get_mesh_bounds(lo, hi));
    BOOST_TEST(lo.x == 0.0, tt::tolerance(1e-9));
    BOOST_TEST(hi.x == 10.0, tt::tolerance(1e-9));
    BOOST_TEST(lo.y == 0.0, tt::tolerance(1e-9));
    BOOST_TEST(hi.y == 5.0, tt::tolerance(1e-9));
    BOOST_TEST(hi.z == 4.0, tt::tolerance(1e-9));
    // Lines are no meshes: the own-geometry flag leaves them in the box.
    product->own_geometry = 1;
    product->reset_bounding_box();
    BOOST_TEST(product->get_mesh_bounds(lo, hi));
    BOOST_TEST(hi.y == 5.0, tt::tolerance(1e-9));
    // The world box follows the user offset.
    product->own_geometry = 0;
    product->offset = Vector3d(1, 0, 0);
    product->update_offset_matrix();
    product->get_bounding_box(lo, hi);
    BOOST_TEST(hi.x == 11.0, tt::tolerance(1e-9));
}

BOOST_AUTO_TEST_CASE(an_unchanged_product_freed_during_renumbering_hands_its_id_to_its_earlier_revision) {
    Dptr_vct<uint32_t> ids;
    ids.set_at(20, 0);
    Dptr_vct<uint32_t>* saved = global_id_map;
    global_id_map = &ids;
    Ifc_Product earlier;
    earlier.id = 7;
    auto* later = new Ifc_Product();
    later->id = 12;
    later->previous_revision = &earlier;
    earlier.next_revision = later;
    earlier.add_revision_flags(revision_geometry_old);
    delete later;
    global_id_map = saved;
    BOOST_TEST(ids[12] == 7u);
    BOOST_TEST(earlier.next_revision == nullptr);
    // An unchanged counterpart takes no change marks away.
    BOOST_TEST(earlier.revision_state == revision_geometry_old);
}

BOOST_AUTO_TEST_CASE(a_changed_product_freed_takes_the_change_marks_from_its_earlier_revision) {
    Ifc_Product earlier;
    earlier.id = 7;
    earlier.add_revision_flags(revision_geometry_old);
    auto* later = new Ifc_Product();
    later->id = 12;
    later->add_revision_flags(revision_geometry_new);
    later->previous_revision = &earlier;
    earlier.next_revision = later;
    delete later;
    BOOST_TEST(earlier.next_revision == nullptr);
    BOOST_TEST(earlier.revision_state == revision_unchanged);
}

BOOST_AUTO_TEST_CASE(a_pruned_product_leaves_no_node_or_group_node_showing_it) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(
        f.load("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);\n#2=IFCWALL('a',$,'w',$,$,$,$,$,$);\n") == 0);
    auto* project = f.get<Ifc_Project>(1);
    Ifc_Tree_Base model;
    auto* wall = static_cast<Ifc_Product*>(f.entities.take(f.by_number(2)->id));
    model.entities.set_at(wall->id, wall);
    auto* root = new Ifc_Tree_Node(static_cast<uint32_t>(project->id), IfcProject);
    root->entity = project;
    model.add(root);
    Ifc_File_Frame file;
    file.root = root;
    wall->owning_file = &file;
    auto* first = new Ifc_Tree_Node(static_cast<uint32_t>(wall->id), IfcWall);
    first->entity = wall;
    wall->tree_node = first;
    root->append_child(first);
    // A second placement of the wall shows the same entity.
    auto* second = new Ifc_Tree_Node(900, IfcWall);
    second->entity = wall;
    root->append_child(second);
    auto* layer = static_cast<Grp_Tree_Node*>(project->layers_root->add_child(new Grp_Tree_Node()));
    layer->add_child(new Grp_Tree_Node(wall));

    Ifc_Node relationship;
    relationship.id = 50;
    Ifc_Node gone;
    gone.id = 60; // not in the table: the member stays, so the key's own entity is looked at
    project->relation_index.register_relation(&relationship, wall, &gone);
    const int32_t wall_id = wall->id;
    project->relation_index.prune(model.entities);

    BOOST_TEST((model.entities.at(wall_id) == nullptr));
    BOOST_TEST((first->entity == nullptr));
    BOOST_TEST((second->entity == nullptr));
    BOOST_TEST(layer->child_count() == 0);
    BOOST_TEST(project->relation_index.size() == 0u);
    root->entity = nullptr;
    model.clear();
}

BOOST_AUTO_TEST_CASE(products_with_one_box_and_area_but_turned_faces_differ_in_geometry) {
    Ifc_Product a;
    a.solids.push_back(std::make_unique<OpenGL::Solid>());
    a.solids[0]->add_triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 10});
    // Its mirror image across x = 5: the same box and area, its faces turned the other way.
    Ifc_Product b;
    b.solids.push_back(std::make_unique<OpenGL::Solid>());
    b.solids[0]->add_triangle({10, 0, 0}, {0, 0, 0}, {10, 10, 10});
    Ifc_Product same;
    same.solids.push_back(std::make_unique<OpenGL::Solid>());
    same.solids[0]->add_triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 10});
    BOOST_TEST(a.geometry_differs(&b));
    BOOST_TEST(!a.geometry_differs(&same));
}

BOOST_AUTO_TEST_CASE(a_product_asked_for_orientation_sums_adds_those_of_its_meshes) {
    Ifc_Product p;
    p.solids.push_back(std::make_unique<OpenGL::Solid>());
    p.solids[0]->add_triangle({1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    Geometry_Quantities q;
    q.want_column_volumes = true;
    q.column_volumes[0] = 99; // left over from an earlier request
    p.add_quantities(q);
    double expected[6];
    p.solids[0]->oriented_areas(expected);
    for (int i = 0; i < 6; ++i)
        BOOST_TEST(q.column_volumes[i] == expected[i], tt::tolerance(1e-12));
}

BOOST_AUTO_TEST_CASE(the_project_remaps_its_relation_index_by_the_translation_list_only_while_it_is_filled) {
    Ifc_Project project;
    Ifc_Node port, element, relationship;
    port.id = 1;
    element.id = 2;
    relationship.id = 3;
    project.relation_index.register_relation(&relationship, &port, &element);
    Dptr_vct<uint32_t>* saved = global_id_map;
    Dptr_vct<uint32_t> empty;
    global_id_map = &empty;
    project.remap_relation_index();
    BOOST_TEST(project.relation_index.relations_as_relating(&port) != nullptr);
    Dptr_vct<uint32_t> ids;
    ids.set_at(1, 11);
    ids.set_at(2, 12);
    ids.set_at(3, 13);
    global_id_map = &ids;
    project.remap_relation_index();
    global_id_map = saved;
    port.id = 11;
    const Dptr_vct<REL_MEMBER>* members = project.relation_index.relations_as_relating(&port);
    BOOST_TEST_REQUIRE(members != nullptr);
    BOOST_TEST((*members)[0].relationship == 13u);
    BOOST_TEST((*members)[0].other == 12u);
}

BOOST_AUTO_TEST_CASE(a_project_from_a_cache_of_sub_version_2_measures_pressure_in_pascal) {
    Model_Fixture f;
    BOOST_TEST_REQUIRE(f.load("#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);\n") == 0);
    std::vector<uint8_t> bytes = cache_bytes(*f.get<Ifc_Project>(1));
    // Caches before sub-version 3 had no property node after the object's blocks (node, root,
    // object): the empty node block goes.
    KvBuff walk;
    walk.attach(bytes.data(), static_cast<uint32_t>(bytes.size()));
    KvBuff skipped;
    for (int level = 0; level < 3; ++level)
        walk.read_buffer(skipped);
    const std::size_t at = bytes.size() - walk.remaining();
    BOOST_TEST_REQUIRE(walk.read_uint() == 0u);
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    struct Scope {
        int saved = cache_sub_version;
        ~Scope() { cache_sub_version = saved; }
    } scope;
    cache_sub_version = 2;
    Ifc_Project old;
    read_cache_bytes(old, bytes);
    BOOST_TEST(old.pressure_scale == 1.0);
    BOOST_TEST(old.pressure_unit == 30);
    BOOST_TEST(old.relation_index.size() == 0u);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(cached_tree_nodes)

// A node record with the STEP id, type code 1 and no entity.
std::vector<uint8_t> node_record(uint32_t id) {
    std::vector<uint8_t> bytes{tree_node_marker, 18, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(id >> (8 * i)));
    const uint8_t rest[] = {1, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(rest), std::end(rest));
    return bytes;
}

BOOST_AUTO_TEST_CASE(a_node_id_past_the_prepared_tables_fails_without_growing_them) {
    Dptr_vct<Ifc_Tree_Node*> nodes;
    nodes.set_at(9, nullptr);
    Dptr_vct<Ifc_Tree_Node*>* saved = current_node_table;
    current_node_table = &nodes;
    const std::vector<uint8_t> crafted = node_record(0x07FFFFF0);
    KvBuff in;
    in.attach(crafted.data(), static_cast<uint32_t>(crafted.size()));
    BOOST_CHECK_THROW(read_tree_node_record(in), KvReadException);
    BOOST_TEST(nodes.count() == 10u);
    // An id inside the tables is read and registered.
    const std::vector<uint8_t> fine = node_record(5);
    KvBuff ok;
    ok.attach(fine.data(), static_cast<uint32_t>(fine.size()));
    std::unique_ptr<Ifc_Tree_Node> node(read_tree_node_record(ok));
    BOOST_TEST_REQUIRE(node != nullptr);
    BOOST_TEST((nodes[5] == node.get()));
    node.reset();
    current_node_table = saved;
}

BOOST_AUTO_TEST_SUITE_END()
