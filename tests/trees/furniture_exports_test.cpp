// The generated furniture export (bench/furniture_model.h) written the ways other exports write
// it: in feet, its site at survey coordinates, turned, with true north and a map conversion, and its
// shared meshes placed through mirroring and unevenly scaling operators. Each loads as the same
// furniture in metres: the same boxes where the site puts them, and the volumes of the meshes
// times the size of each operator's determinant, mirrored instances included.
#include "trees_test_support.h"

#include "../../bench/furniture_model.h"

#include "geometry/solid.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

constexpr unsigned products = 60, meshes = 7, faces = 6000;

struct Placement_Row {
    const char* name;
    double site[3]; // metres
    double turn_deg, true_north_deg;
    bool map_conversion;
};

std::ostream& operator<<(std::ostream& out, const Placement_Row& row) {
    return out << row.name;
}

const Placement_Row placement_rows[] = {
    {"at the origin", {0, 0, 0}, 0, 0, false},
    // 2,000,000 ft east, 500,000 ft north, 300 ft up.
    {"at survey coordinates", {609600, 152400, 91.44}, 0, 0, false},
    {"at survey coordinates, turned, with true north and a map conversion",
     {609600, 152400, 91.44},
     30,
     30,
     true},
};

// The determinant of each placing operator the model cycles through (product p takes p % 5).
constexpr double operator_determinants[5] = {1, -1, 0.75, -0.96, -1};

struct Product_Facts {
    OpenGL::Vector3d lo, hi; // in the file's world, metres
    double volume = 0;
};

// The furniture products of one written model, by name.
std::map<std::string, Product_Facts> load_furniture(const Scratch_Folder& folder, const char* name,
                                                    const furniture_model::Options& options) {
    const std::string path = folder.file(name);
    BOOST_TEST_REQUIRE(furniture_model::write(path, products, faces, options));
    Loaded_File loaded(path, Model_Load_Options{});
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    std::map<std::string, Product_Facts> out;
    for (Smp_Node* n = loaded.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n || p->get_name() == nullptr) continue;
        Product_Facts facts;
        if (!p->get_mesh_bounds(facts.lo, facts.hi)) continue;
        facts.lo = facts.lo + global_model_offset;
        facts.hi = facts.hi + global_model_offset;
        Geometry_Quantities q;
        q.want_volume = true;
        p->add_quantities(q);
        facts.volume = q.volume;
        out[UnicodeString(p->get_name()).to_utf8()] = facts;
    }
    BOOST_TEST_REQUIRE(out.size() == products);
    return out;
}

furniture_model::Options options_of(const Placement_Row& row, bool feet, bool operators) {
    furniture_model::Options o;
    o.meshes = meshes;
    o.feet = feet;
    o.operators = operators;
    for (int i = 0; i < 3; ++i)
        o.site[i] = o.map[i] = row.site[i];
    o.site_turn_deg = row.turn_deg;
    o.true_north_deg = row.true_north_deg;
    o.map_conversion = row.map_conversion;
    return o;
}

bool close(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

} // namespace

BOOST_AUTO_TEST_SUITE(furniture_exports)

BOOST_DATA_TEST_CASE(the_export_in_feet_is_the_export_in_metres, bdata::make(placement_rows), row) {
    Scratch_Folder folder("furniture_exports");
    const auto metres = load_furniture(folder, "metres.ifc", options_of(row, false, true));
    const auto feet = load_furniture(folder, "feet.ifc", options_of(row, true, true));
    // Unmoved and unmirrored, as the benchmark writes it.
    const auto plain = load_furniture(folder, "plain.ifc", options_of(placement_rows[0], false, false));
    int mirrored = 0;
    for (const auto& [name, m] : metres) {
        const auto f = feet.find(name);
        BOOST_TEST_REQUIRE((f != feet.end()), name);
        // A micrometre at 630 km: what the doubles keep after the foot's factor and the site's turn.
        BOOST_TEST(close(m.lo, f->second.lo, 1e-6), name);
        BOOST_TEST(close(m.hi, f->second.hi, 1e-6), name);
        const unsigned index = static_cast<unsigned>(std::stoul(name.substr(name.rfind(' ') + 1))) - 1;
        const double det = operator_determinants[index % 5];
        const double want = plain.at(name).volume * std::fabs(det);
        BOOST_TEST(want > 0, name);
        BOOST_TEST(std::fabs(m.volume - want) <= 1e-9 * want,
                   name << ": " << m.volume << " against " << want);
        BOOST_TEST(std::fabs(f->second.volume - want) <= 1e-9 * want, name << ": " << f->second.volume);
        mirrored += det < 0;
        // Without a turn the products lie where the site moves them, each operator keeping its
        // mesh in the product's slot.
        if (row.turn_deg == 0) {
            const OpenGL::Vector3d site{row.site[0], row.site[1], row.site[2]};
            const Product_Facts& p = plain.at(name);
            if (det == 1) {
                BOOST_TEST(close(m.lo, p.lo + site, 1e-6), name);
                BOOST_TEST(close(m.hi, p.hi + site, 1e-6), name);
            }
            BOOST_TEST(m.lo.x > p.lo.x + site.x - 0.1, name);
            BOOST_TEST(m.hi.x < p.hi.x + site.x + 0.1, name);
        }
    }
    BOOST_TEST(mirrored == int(products * 3 / 5));
}

// The export's meshes are triangulated face sets, their corners copies of their point lists (the
// products reach three of them here): each mesh's creases name places in its point list instead of holding
// those points once more, and read as the creases the mesh's faces give, bit for bit and in order.
BOOST_AUTO_TEST_CASE(the_face_sets_creases_name_their_point_lists) {
    Scratch_Folder folder("furniture_exports");
    for (const bool feet : {false, true}) {
        BOOST_TEST_CONTEXT((feet ? "in feet at survey coordinates" : "in metres at the origin")) {
            const std::string path = folder.file("creases.ifc");
            // Three meshes of 2,991 corners and 5,374 faces in all, the largest beyond the octree's
            // least count.
            furniture_model::Options options = options_of(placement_rows[feet ? 1 : 0], feet, true);
            options.meshes = 3;
            BOOST_TEST_REQUIRE(furniture_model::write(path, 30, 90000, options));
            Loaded_File loaded(path, Model_Load_Options{});
            BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
            unsigned sets = 0;
            for (int32_t id = 0; id <= static_cast<int32_t>(loaded.tree.highest_id()); ++id) {
                auto* set = dynamic_cast<Ifc_Triangulated_Face_Set*>(loaded.tree.entities.at(id));
                if (set == nullptr) continue;
                const OpenGL::Solid& mesh = std::as_const(*set).mesh();
                if (mesh.face_count == 0) continue;
                ++sets;
                BOOST_TEST_REQUIRE(!mesh.edges.empty());
                BOOST_TEST(mesh.edges.names_a_table(), "#" << id);
                BOOST_TEST(mesh.edges.bytes() <= 32 + 2 * mesh.edges.size(), "#" << id);
                // Copies go to the head of the list: a copy of a copy has the faces in order.
                OpenGL::Solid reversed, again;
                reversed.append_copy(mesh);
                again.append_copy(reversed);
                again.edges.clear();
                again.compute_edges(0);
                BOOST_TEST_REQUIRE(again.edges.size() == mesh.edges.size(), "#" << id);
                bool same = true;
                for (std::size_t i = 0; i < again.edges.size(); ++i) {
                    const OpenGL::Vector3d a = again.edges[i], b = mesh.edges[i];
                    same = same && std::memcmp(&a, &b, sizeof a) == 0;
                }
                BOOST_TEST(same, "#" << id);
            }
            BOOST_TEST(sets == 3u);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
