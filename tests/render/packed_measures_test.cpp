// A user's hovers and measures over a model whose shared item meshes are packed read the packed faces
// in place: the meshes stay packed (a mesh is unpacked only where turning its faces outward changes
// them), and every answer is the one the same model gives with every shared mesh unpacked first.
#include "geometry/packed_faces.h"
#include "geometry/solid.h"
#include "model/core/ifc_representation_item.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "render/area_shapes.h"
#include "render/measure_areas.h"
#include "render/measure_points.h"
#include "step/ifc_file.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "prism_faces.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Vector3d;

namespace {

struct Packed_Measure_Case {
    const char* file;
    std::size_t least_packed; // shared meshes the load leaves packed
};

std::ostream& operator<<(std::ostream& out, const Packed_Measure_Case& c) {
    return out << c.file;
}

const Packed_Measure_Case packed_measure_cases[] = {
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", 100},
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc", 40},
};

struct Measured {
    std::vector<double> answers;
    // The whole selection's area values, sorted, and their total: the selection orders its products
    // and shapes by their addresses, which differ from one load to the next, so the total's sum may
    // differ in its last bits between two loads.
    std::vector<double> selected_values;
    double selected_total = 0;
    // The selection's face runs as drawing reads them, each its matrix and its faces' numbers,
    // sorted (their order follows the products' addresses); the runs read from packed faces.
    std::vector<std::vector<double>> runs;
    std::size_t packed_runs = 0;
    std::size_t packed_before = 0, packed_after = 0, products = 0;
};

void add_point(std::vector<double>& out, const Vector3d& p) {
    out.insert(out.end(), {p.x, p.y, p.z});
}

void add_plane(std::vector<double>& out, const OpenGL::Plane& plane) {
    out.insert(out.end(), {plane.n.x, plane.n.y, plane.n.z, plane.d});
}

// The hover's and the measures' answers over every product placing shared meshes, at its box's
// centre: the nearest area, the corner and edge snapped to within it and without it, the corners
// on the area's plane, the ray hit from above, the normal there, every area of the product, and
// the total area of all such products selected whole.
Measured measure_all(const char* file_name, bool unpack_first) {
    Measured m;
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8((std::string(TESSALINE_SAMPLES_DIR) + "/" + file_name).c_str());
    BOOST_TEST_REQUIRE(load_model(tree, file, {}, nullptr) == model_load_ok);
    std::vector<Ifc_Product*> products;
    std::vector<Ifc_Geometric_Representation_Item*> items;
    std::vector<Mapped_Mesh> reached;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->split || p->tree_node != n || !p->solids.empty()) continue;
        reached.clear();
        p->collect_mapped_meshes(reached, true);
        bool any = false;
        for (const Mapped_Mesh& r : reached)
            if (r.item != nullptr) {
                items.push_back(const_cast<Ifc_Geometric_Representation_Item*>(r.item));
                any = true;
            }
        if (any) products.push_back(p);
    }
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    for (Ifc_Geometric_Representation_Item* item : items)
        if (unpack_first)
            item->mesh();
        else
            m.packed_before += item->faces_packed() ? 1 : 0;
    m.products = products.size();

    std::vector<double>& out = m.answers;
    for (Ifc_Product* p : products) {
        Vector3d lo, hi;
        if (!p->get_mesh_bounds(lo, hi)) continue;
        const Vector3d world = Vector3d((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2) + p->offset;
        Area_List nearest;
        collect_nearest_product_area(p, world, nearest);
        const SelectedArea* area = nearest.empty() ? nullptr : nearest.front().get();
        out.push_back(static_cast<double>(nearest.size()));
        if (area != nullptr) {
            add_plane(out, area->plane);
            out.insert(out.end(), {static_cast<double>(area->faces.size()), area->area()});
            add_point(out, area->centroid().position);
        }
        for (const SelectedArea* within : {area, static_cast<const SelectedArea*>(nullptr)}) {
            MeasurePoint corner;
            out.push_back(snap_to_corner(p, world, corner, within));
            add_point(out, corner.position);
            Segment edge;
            out.push_back(snap_to_edge(p, world, edge, within));
            add_point(out, edge.start.position);
            add_point(out, edge.end.position);
            std::vector<Vector3d> corners;
            corners_near_pick(p, corners, within);
            out.push_back(static_cast<double>(corners.size()));
            for (const Vector3d& c : corners)
                add_point(out, c);
        }
        Vector3d hit = world;
        const Vector3d eye(world.x, world.y, hi.z + p->offset.z + 10);
        out.push_back(ray_hit_product(p, eye, hit, Vector3d(0, 0, 1), 0) ? 1 : 0);
        add_point(out, hit);
        Vector3d normal(0, 0, 0);
        out.push_back(product_normal_at_point(p, hit, normal) ? 1 : 0);
        add_point(out, normal);
        Area_List all;
        collect_product_areas(p, world, all);
        out.push_back(static_cast<double>(all.size()));
        for (const auto& a : all) {
            add_plane(out, a->plane);
            out.push_back(a->area());
        }
    }
    AreaSelection selection;
    selection.push_stamp(measure_now());
    for (Ifc_Product* p : products)
        selection.toggle_product(p);
    out.push_back(static_cast<double>(selection.size()));
    m.selected_total = selection.total_area();
    selection.total_area(m.selected_values, 1);
    std::sort(m.selected_values.begin(), m.selected_values.end());
    selection.for_each_face_run([&](const Ifc_Product*, const OpenGL::Matrix& to_product,
                                    const Face_Run& faces) {
        std::vector<double>& run = m.runs.emplace_back(to_product.m, to_product.m + 16);
        run.push_back(static_cast<double>(faces.size()));
        faces.for_each([&](const OpenGL::Face& f) {
            add_point(run, f.p0);
            add_point(run, f.p1);
            add_point(run, f.p2);
            run.insert(run.end(), {f.normal.x, f.normal.y, f.normal.z, static_cast<double>(f.texture_slot)});
        });
        m.packed_runs += faces.packed() ? 1 : 0;
    });
    std::sort(m.runs.begin(), m.runs.end());

    for (Ifc_Geometric_Representation_Item* item : items)
        m.packed_after += item->faces_packed() ? 1 : 0;
    return m;
}

std::vector<double> face_numbers(const OpenGL::Solid& s) {
    std::vector<double> out;
    for (const OpenGL::Face* f = s.first_face; f != nullptr; f = f->next) {
        add_point(out, f->p0);
        add_point(out, f->p1);
        add_point(out, f->p2);
        out.insert(out.end(), {f->normal.x, f->normal.y, f->normal.z});
    }
    return out;
}

struct Turn_Case {
    const char* name;
    bool turned;
};

std::ostream& operator<<(std::ostream& out, const Turn_Case& c) {
    return out << c.name;
}

const Turn_Case turn_cases[] = {{"an outward prism", false}, {"a prism inside out", true}};

} // namespace

BOOST_AUTO_TEST_SUITE(packed_measures)

// Turning a packed mesh outward for the plane searches: a mesh that turning leaves as it is stays
// packed and is marked oriented; one whose faces turn is unpacked and turned. Either way its faces
// are then those the unpacked mesh has once turned outward.
BOOST_DATA_TEST_CASE(packed_meshes_turn_outward_as_unpacked_ones, bdata::make(turn_cases), c) {
    OpenGL::Solid expected;
    add_prism(expected, 7, 2, 0, c.turned, false);
    expected.orient_outward();
    Ifc_Geometric_Representation_Item item;
    add_prism(item.mesh(), 7, 2, 0, c.turned, false);
    BOOST_TEST_REQUIRE(item.pack_faces());
    std::vector<Measure_Mesh> meshes(2);
    for (Measure_Mesh& m : meshes) {
        m.mesh = &item.held_mesh();
        m.mapped = true;
        m.item = &item;
        m.held = std::shared_ptr<const OpenGL::Packed_Faces>(item.hold_packed_faces().release(),
                                                             OpenGL::Packed_Faces::Free());
        BOOST_TEST_REQUIRE(m.packed() != nullptr);
    }
    meshes[0].orient_outward();
    BOOST_TEST(item.held_mesh().oriented == 1);
    BOOST_TEST(item.faces_packed() == !c.turned);
    // The second placement of the mesh reads the faces as they now are.
    BOOST_TEST((meshes[1].packed() == nullptr) == c.turned);
    OpenGL::Plane_Map<std::vector<OpenGL::Face*>> groups;
    std::vector<std::vector<OpenGL::Face>> copies;
    meshes[1].group_faces_by_plane(groups, copies);
    BOOST_TEST(copies.size() == (c.turned ? 0u : 1u));
    std::size_t grouped = 0;
    for (const auto& [plane, faces] : groups)
        grouped += faces.size();
    BOOST_TEST(groups.size() == 9u); // seven sides and two caps
    BOOST_TEST(grouped == expected.face_count);
    BOOST_TEST(face_numbers(item.mesh()) == face_numbers(expected), boost::test_tools::per_element());
}

BOOST_DATA_TEST_CASE(hovers_and_measures_read_packed_meshes_in_place, bdata::make(packed_measure_cases), c) {
    const Measured packed = measure_all(c.file, false);
    const Measured unpacked = measure_all(c.file, true);
    BOOST_TEST(packed.products > 0u);
    BOOST_TEST(packed.packed_before >= c.least_packed);
    // Only meshes whose faces turning outward changes are unpacked.
    BOOST_TEST(packed.packed_after >= c.least_packed);
    BOOST_TEST(unpacked.packed_after == 0u);
    BOOST_TEST(packed.answers.size() == unpacked.answers.size());
    BOOST_TEST(packed.answers == unpacked.answers, boost::test_tools::per_element());
    BOOST_TEST(!packed.selected_values.empty());
    BOOST_TEST(packed.selected_values == unpacked.selected_values, boost::test_tools::per_element());
    BOOST_TEST(packed.selected_total == unpacked.selected_total, boost::test_tools::tolerance(1e-12));
    // The selection's faces, as its drawing reads them, are the unpacked meshes' faces, read from
    // the packed faces themselves (no copy of them is kept for the selection).
    BOOST_TEST(packed.packed_runs > 0u);
    BOOST_TEST(unpacked.packed_runs == 0u);
    BOOST_TEST_REQUIRE(packed.runs.size() == unpacked.runs.size());
    for (std::size_t i = 0; i < packed.runs.size(); ++i)
        BOOST_TEST(packed.runs[i] == unpacked.runs[i], boost::test_tools::per_element());
}

BOOST_AUTO_TEST_SUITE_END()
