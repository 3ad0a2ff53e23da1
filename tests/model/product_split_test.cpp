/*
 * Cuts a box-shaped slab product by planes and checks the pieces, the texts and flags they carry,
 * how the product's offset enters, the cache record, and the nodes hung under a tree node. The
 * slabs are 10 long with a 1 x 1 section, so a part's volume equals its length along x and can be
 * checked against the plane positions. The split cases declare their fixture first, so the strings
 * pool it installs globally outlives the slabs and parts made after it. The last suite covers the
 * ids given to nodes added by a user.
 */
#include "geometry/solid.h"
#include "model/product/ifc_elements.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "model_test_support.h"

#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_id_map.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <set>
#include <string>

using OpenGL::Plane;
using OpenGL::Solid;
using OpenGL::Vector3d;
using OpenGL::Vector3f;
namespace tt = boost::test_tools;

namespace {

using Parts = std::vector<std::unique_ptr<Ifc_Product>>;

// The box from lo to hi with outward faces.
void add_box(Solid& s, const Vector3d& lo, const Vector3d& hi) {
    const double x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    // Corners run counter-clockwise seen from outside. Here the first edge goes along +y and the
    // next along +x, which gives a normal along -z, away from the box. This holds only while lo is
    // below hi on every axis; the volume checks rely on it for their sign.
    s.add_quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0});
    s.add_quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    s.add_quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
    s.add_quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
    s.add_quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    s.add_quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1});
}

// A slab whose one mesh is the box; its texts go into the fixture's pool.
struct Split_Fixture {
    // The pool is reached through a global pointer, so only one fixture can be in force at a time.
    // The destructor clears the pointer, or it would go on pointing at a destroyed pool after the
    // case ends.
    Split_Fixture() { current_strings_pool = &pool; }
    ~Split_Fixture() { current_strings_pool = nullptr; }
    // A copy would clear the global pointer on its destruction while the first fixture is still in
    // use.
    Split_Fixture(const Split_Fixture&) = delete;
    Split_Fixture& operator=(const Split_Fixture&) = delete;

    static std::unique_ptr<Ifc_Product> slab(const Vector3d& lo, const Vector3d& hi) {
        // The factory returns a raw pointer to a base class. If the cast gives null, the check
        // below ends the case before anything is written through it.
        std::unique_ptr<Ifc_Product> p(dynamic_cast<Ifc_Product*>(new_empty_entity(IfcSlab)));
        BOOST_REQUIRE(p != nullptr);
        // The category and the colour below are marks: the three-part case looks for 17 and red 10
        // again on each part.
        p->category = 17;
        p->solids.push_back(std::make_unique<Solid>());
        add_box(*p->solids.back(), lo, hi);
        p->solids.back()->colour = OpenGL::Color{10, 20, 30, 255};
        p->solids.back()->colour_set = 1;
        return p;
    }

    KV::Strings_Pool pool;
};

// The plane x = at, its normal along +x: the clip keeps x > at.
Plane plane_x(double at) {
    // The plane holds the points where normal · p + d = 0, so d is the negated position. With at =
    // 3, d is -3 and the point x = 7 gives 4, a positive value on the kept side.
    return Plane(Vector3f(1, 0, 0), -at);
}

// Sums the signed volumes of the product's own meshes, in mesh coordinates. The doubtful mark that
// volume() fills is not looked at; the callers judge the sum alone.
double part_volume(Ifc_Product& p) {
    double v = 0;
    for (const auto& s : p.solids) {
        std::uint8_t doubtful = 0;
        v += s->volume(doubtful);
    }
    return v;
}

std::u16string text(Pooled_Text t) {
    // A text that was never set is null, and a std::u16string must not be built from null. It
    // becomes an empty string, so a missing text shows up as a failed comparison.
    return t != nullptr ? std::u16string(t) : std::u16string();
}

// Accepts the 8-4-4-4-12 form with upper-case hexadecimal digits only; lower-case letters are
// refused.
bool is_guid(const std::u16string& g) {
    if (g.size() != 36) return false;
    for (std::size_t i = 0; i < g.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char16_t c = g[i];
        // Fails both ways: a hyphen position holding something else, and a hyphen anywhere else.
        if (hyphen != (c == u'-')) return false;
        if (!hyphen && !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    }
    return true;
}

} // namespace

BOOST_AUTO_TEST_SUITE(product_split)

BOOST_AUTO_TEST_CASE(planes_that_divide_no_mesh_give_no_parts_and_leave_the_product_unsplit) {
    Split_Fixture f;
    auto p = Split_Fixture::slab({0, 0, 0}, {10, 1, 1});
    Parts parts;
    // Beside the box; then touching its end face: the box counts as cut, but every mesh lies on
    // one side, so nothing is divided.
    for (double at : {20.0, 10.0, 0.0}) {
        // The same product and the same list serve all three planes, which works because a plane
        // that divides nothing changes neither.
        p->split_by_planes({plane_x(at)}, parts);
        BOOST_TEST(parts.empty());
    }
    BOOST_TEST(!p->split);
    BOOST_TEST(p->split_planes.empty());
    // The direct call takes one plane and keeps the side its normal points to. Nothing of the box
    // lies beyond x = 10, so no part is added and the product is not marked.
    Ifc_Product::make_split_part(*p, plane_x(10), parts);
    BOOST_TEST(parts.empty());
    BOOST_TEST(!p->split);
}

BOOST_AUTO_TEST_CASE(two_parallel_planes_through_a_slab_give_three_parts_in_order) {
    Split_Fixture f;
    auto p = Split_Fixture::slab({0, 0, 0}, {10, 1, 1});
    Parts parts;
    p->split_by_planes({plane_x(3), plane_x(7)}, parts);
    // The first cut gives + [3, 10] and - [0, 3]; the second cuts the + part into + [7, 10] and
    // - [3, 7], and that + part is deleted (the leak check sees it otherwise).
    BOOST_TEST_REQUIRE(parts.size() == 3u);
    // The side is the part's description. The order matters: the last + remainder comes first,
    // then the - pieces from the latest cut back to the earliest.
    const struct {
        const char16_t* side;
        double lo, hi;
    } wanted[] = {{u"+", 7, 10}, {u"-", 3, 7}, {u"-", 0, 3}};
    for (std::size_t i = 0; i < 3; ++i) {
        Ifc_Product& part = *parts[i];
        BOOST_TEST_CONTEXT("part " << i) {
            // The extra parentheses hand Boost a plain bool, so it does not try to print char16_t
            // strings.
            BOOST_TEST((text(part.get_description()) == wanted[i].side));
            Vector3d lo, hi;
            // The bounds mean nothing when there is no mesh, so a false result ends the case here.
            BOOST_TEST_REQUIRE(part.get_mesh_bounds(lo, hi));
            BOOST_TEST(lo.x == wanted[i].lo, tt::tolerance(1e-6));
            BOOST_TEST(hi.x == wanted[i].hi, tt::tolerance(1e-6));
            // Closed pieces: the cuts were capped.
            BOOST_TEST(part_volume(part) == wanted[i].hi - wanted[i].lo, tt::tolerance(1e-6));
            // Type, category and mesh colour come over from the slab, while split_part marks the
            // piece as a part. The split flag belongs to the product that was cut and stays off
            // here.
            BOOST_TEST(part.type_code == IfcSlab);
            BOOST_TEST(part.split_part == 1);
            BOOST_TEST(!part.split);
            BOOST_TEST(part.category == 17);
            BOOST_TEST((text(part.get_name()) == u"Split part"));
            BOOST_TEST(part.solids.front()->colour.red == 10);
            BOOST_TEST(part.solids.front()->colour_set == 1);
            BOOST_TEST(!part.solids.front()->edges.empty());
            // A fresh part has no id and no node; it gets both when a node in a model is split.
            BOOST_TEST(part.id == 0);
            BOOST_TEST(part.tree_node == nullptr);
        }
    }
    BOOST_TEST(p->split);
    BOOST_TEST(p->split_planes.size() == 2u);
    // A split product yields no meshes any more; its own stay for a later merge.
    BOOST_TEST(p->solids.size() == 1u);
}

BOOST_AUTO_TEST_CASE(the_offset_shifts_the_planes_and_the_stored_planes_carry_the_shift) {
    Split_Fixture f;
    auto p = Split_Fixture::slab({0, 0, 0}, {10, 1, 1});
    p->offset = Vector3d(100, 0, 0);
    // The angle has no say in the cut: the stored plane below is moved by the offset alone, and
    // the parts start with angle 0.
    p->offset_angle = 30;
    p->update_offset_matrix();
    Parts parts;
    // Shown at x = 105, which is x = 5 of the meshes.
    p->split_by_planes({plane_x(105)}, parts);
    BOOST_TEST_REQUIRE(parts.size() == 2u);
    BOOST_TEST_REQUIRE(p->split_planes.size() == 1u);
    // The shift adds normal · offset to d: -105 + 100 = -5, the plane x = 5 of the meshes.
    BOOST_TEST(p->split_planes[0].d == -5.0, tt::tolerance(1e-9));
    for (const auto& part : parts) {
        BOOST_TEST(part->offset.x == 100.0);
        BOOST_TEST(part->offset_angle == 0.0);
        BOOST_TEST(part_volume(*part) == 5.0, tt::tolerance(1e-6));
    }
    Vector3d lo, hi;
    // The bounding box includes the offset, so the + part, [5, 10] in its meshes, is reported as
    // [105, 110].
    parts[0]->get_bounding_box(lo, hi);
    BOOST_TEST(lo.x == 105.0, tt::tolerance(1e-6));
    BOOST_TEST(hi.x == 110.0, tt::tolerance(1e-6));
}

BOOST_AUTO_TEST_CASE(kept_split_planes_cut_a_reopened_offset_product_where_it_was_cut) {
    Split_Fixture f;
    auto first = Split_Fixture::slab({0, 0, 0}, {10, 1, 1});
    first->offset = Vector3d(100, 0, 0);
    first->update_offset_matrix();
    Parts parts;
    // Shown at x = 103 and x = 107.
    first->split_by_planes({plane_x(103), plane_x(107)}, parts);
    BOOST_TEST_REQUIRE(parts.size() == 3u);
    const std::vector<Plane> kept = first->split_planes;
    std::vector<double> cuts;
    double total = 0;
    for (const auto& part : parts) {
        Vector3d lo, hi;
        part->get_bounding_box(lo, hi);
        // With the offset the low ends are 107, 103 and 100, in the order of the parts.
        cuts.push_back(lo.x);
        total += part_volume(*part);
    }
    // The cut product keeps its own mesh, so its volume is still there to compare with the sum.
    BOOST_TEST(total == part_volume(*first), tt::tolerance(1e-9));

    // The same product opened again with its offset: the kept planes are in mesh coordinates.
    auto again = Split_Fixture::slab({0, 0, 0}, {10, 1, 1});
    again->offset = Vector3d(100, 0, 0);
    again->update_offset_matrix();
    Parts reparts;
    // This call takes the planes as they are. split_by_planes would add the offset again and turn
    // d = -3 into 97, the plane x = -97, which misses the slab.
    again->split_by_mesh_planes(kept, reparts);
    BOOST_TEST_REQUIRE(reparts.size() == parts.size());
    total = 0;
    for (std::size_t i = 0; i < reparts.size(); ++i) {
        Vector3d lo, hi;
        reparts[i]->get_bounding_box(lo, hi);
        BOOST_TEST(lo.x == cuts[i], tt::tolerance(1e-9));
        total += part_volume(*reparts[i]);
    }
    BOOST_TEST(total == 10.0, tt::tolerance(1e-9));
    BOOST_TEST_REQUIRE(again->split_planes.size() == 2u);
    // Compared without tolerance: planes in mesh coordinates are stored again unchanged, so
    // reopening does not make them drift.
    BOOST_TEST(again->split_planes[0].d == kept[0].d);
    BOOST_TEST(again->split_planes[1].d == kept[1].d);
}

BOOST_AUTO_TEST_CASE(parts_get_ts_and_a_guid_of_their_own_as_global_id) {
    Split_Fixture f;
    auto p = Split_Fixture::slab({0, 0, 0}, {10, 1, 1});
    Parts parts;
    p->split_by_planes({plane_x(2), plane_x(4), plane_x(6)}, parts);
    BOOST_TEST_REQUIRE(parts.size() == 4u);
    std::set<std::u16string> ids;
    for (const auto& part : parts) {
        const std::u16string id = text(part->get_global_id());
        // Three characters of prefix and 36 of GUID.
        BOOST_TEST(id.size() == 39u);
        BOOST_TEST((id.substr(0, 3) == u"TS_"));
        BOOST_TEST(is_guid(id.substr(3)));
        ids.insert(id);
    }
    // A set drops duplicates, so equal sizes mean that no two parts share an id.
    BOOST_TEST(ids.size() == parts.size());
    std::set<std::u16string> guids;
    for (int i = 0; i < 200; ++i)
        guids.insert(new_guid_text().str());
    BOOST_TEST(guids.size() == 200u);
}

BOOST_AUTO_TEST_CASE(split_part_flags_survive_the_cache) {
    Split_Fixture f;
    auto p = Split_Fixture::slab({0, 0, 0}, {10, 1, 1});
    Parts parts;
    p->split_by_planes({plane_x(5)}, parts);
    BOOST_TEST_REQUIRE(parts.size() == 2u);
    // The sub-version is a global that the cache code reads. It is put back to 5 before the first
    // check, so a failing check cannot leave it changed for later cases.
    cache_sub_version = written_cache_sub_version;
    std::unique_ptr<Ifc_Node> part_copy(new_empty_entity(IfcSlab));
    std::unique_ptr<Ifc_Node> split_copy(new_empty_entity(IfcSlab));
    const bool part_equal = cache_round_trips(*parts[0], *part_copy);
    const bool split_equal = cache_round_trips(*p, *split_copy);
    cache_sub_version = 5;
    BOOST_TEST(part_equal);
    BOOST_TEST(split_equal);
    auto& part = dynamic_cast<Ifc_Product&>(*part_copy);
    BOOST_TEST(part.split_part == 1);
    BOOST_TEST(!part.split);
    BOOST_TEST(part.solids.size() == 1u);
    BOOST_TEST((text(part.get_description()) == u"+"));
    BOOST_TEST((text(part.get_global_id()) == text(parts[0]->get_global_id())));
    BOOST_TEST(dynamic_cast<Ifc_Product&>(*split_copy).split);
}

BOOST_AUTO_TEST_CASE(splitting_a_node_hangs_the_parts_under_it_once) {
    Split_Fixture f;
    Ifc_Tree_Base model;
    // Ownership leaves the smart pointer here: the node frees the product when the model is
    // cleared.
    Ifc_Product* p = Split_Fixture::slab({0, 0, 0}, {10, 1, 1}).release();
    p->id = 5;
    model.entities.set_at(5, p);
    auto* node = new Ifc_Tree_Node(5, IfcSlab);
    node->entity = p;
    p->tree_node = node;
    model.add(node);
    // Outside a model the parts would have no table to live in: nothing happens.
    Ifc_Tree_Node loose(5, IfcSlab);
    loose.entity = p;
    loose.split_node_by_planes({plane_x(5)});
    BOOST_TEST(!p->split);
    BOOST_TEST(loose.child_count() == 0);
    // A node frees the product it holds, and this one only borrowed it. Without this line the slab
    // would be freed twice.
    loose.entity = nullptr;

    node->split_node_by_planes({plane_x(5)});
    BOOST_TEST_REQUIRE(node->child_count() == 2);
    BOOST_TEST(!node->children_hidden());
    std::set<uint32_t> ids;
    for (Smp_Node* c = node->first_child(); c != nullptr; c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        Ifc_Product* part = child->get_product();
        BOOST_TEST_REQUIRE(part != nullptr);
        // The ids must lie above the slab's own 5, so that a part cannot take the place of an
        // entity already in the table.
        BOOST_TEST(child->step_id > 5u);
        BOOST_TEST(child->step_id == static_cast<uint32_t>(part->id));
        BOOST_TEST(child->type_code == IfcSlab);
        // Node, part and entity table must agree: the node carries the part's id, the table finds
        // the part under it, and the part points back to its node.
        BOOST_TEST((model.entities.at(part->id) == part));
        BOOST_TEST(part->tree_node == child);
        ids.insert(child->step_id);
    }
    BOOST_TEST(ids.size() == 2u);
    BOOST_TEST(p->split);
    // An already split product is not split again.
    node->split_node_by_planes({plane_x(2)});
    BOOST_TEST(node->child_count() == 2);
    // The nodes free their products (the parts with them) while the tables still exist.
    model.clear();
    BOOST_TEST(model.entities.at(5) == nullptr);
    for (uint32_t id : ids)
        BOOST_TEST(model.entities.at(static_cast<int32_t>(id)) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(user_tree_nodes)

BOOST_AUTO_TEST_CASE(a_user_node_never_takes_an_id_the_model_uses) {
    Ifc_Tree_Base model;
    auto* root = new Ifc_Tree_Node(3, IfcProject);
    model.add(root);
    auto* held = new Ifc_Node();
    held->id = 9;
    // Id 9 is taken only in the entity table and 12 only in the node table, so both tables have to
    // be looked at.
    model.entities.set_at(9, held);
    // The slot is empty, yet it makes the table reach 12, so the next free id is 13 or higher.
    model.nodes.set_at(12, nullptr);
    // A later load may have started the id counter again from 1.
    set_next_step_id(1);
    auto* entity = new Ifc_Node();
    entity->type_code = IfcDocumentReference;
    // The new node is returned without a parent, so the case has to own it.
    std::unique_ptr<Ifc_Tree_Node> node(new_user_tree_node(root, entity));
    BOOST_TEST_REQUIRE(node != nullptr);
    BOOST_TEST(node->step_id >= 13u);
    BOOST_TEST(entity->id == static_cast<int32_t>(node->step_id));
    BOOST_TEST((model.entities.at(entity->id) == entity));
    BOOST_TEST((model.entities.at(9) == held));
    BOOST_TEST(node->type_code == IfcDocumentReference);
    BOOST_TEST(node->children_hidden());
    BOOST_TEST(node->parent() == nullptr);
    // Outside a model tree nothing is given.
    Ifc_Tree_Node loose(1, 0);
    Ifc_Node other;
    BOOST_TEST((new_user_tree_node(&loose, &other) == nullptr));
    // A refused entity must stay untouched, with no id taken for it.
    BOOST_TEST(other.id == 0);
    model.clear();
}

BOOST_AUTO_TEST_SUITE_END()
