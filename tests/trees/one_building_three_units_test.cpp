// The building of bench/unit_building_model.h written in metres, millimetres and feet: the three
// files give the same model in metres (every product's box, its triangles and its area, the
// furniture placed hundreds of times through mapped items, turned, scaled, mirrored and nested),
// and the quantities and properties each file gives are shown in that file's units.
#include "comparing_services.h"
#include "property_test_support.h"
#include "trees_test_support.h"

#include "../../bench/unit_building_model.h"

#include "geometry/tessellation.h"
#include "model/core/ifc_units.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "trees/revisions.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using trees_test::Loaded_File;
using trees_test::Scratch_Folder;
namespace bdata = boost::unit_test::data;

namespace unit_building {
inline std::ostream& operator<<(std::ostream& out, const Unit& unit) {
    return out << unit.name;
}
} // namespace unit_building

namespace {

struct Product_Shape {
    std::string name;
    OpenGL::Vector3d lo, hi; // world, metres
    unsigned long long triangles = 0;
    double area = 0; // square metres
    size_t placed = 0;
};

// What a user sees of every product: its box in the world, its triangles, its area.
std::map<std::string, Product_Shape> shapes_of(Ifc_Tree& tree) {
    std::map<std::string, Product_Shape> shapes;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n || p->GlobalId == nullptr) continue;
        Product_Shape s;
        s.name = utf8(static_cast<Ifc_Tree_Node*>(n)->get_name());
        if (!p->get_mesh_bounds(s.lo, s.hi)) continue;
        s.lo = s.lo + global_model_offset;
        s.hi = s.hi + global_model_offset;
        double oriented[6];
        for (auto& solid : p->solids) {
            s.triangles += solid->face_count;
            double a = 0;
            solid->measure_shape(nullptr, a, oriented);
            s.area += a;
        }
        std::vector<Mapped_Mesh> meshes;
        p->collect_mapped_meshes(meshes);
        s.placed = meshes.size();
        for (const Mapped_Mesh& m : meshes) {
            if (m.mesh == nullptr) continue;
            s.triangles += m.mesh->face_count;
            double a = 0;
            m.mesh->measure_shape(&m.matrix, a, oriented);
            s.area += a;
        }
        shapes[UnicodeString(p->GlobalId).to_utf8()] = s;
    }
    return shapes;
}

struct Loaded_Building {
    explicit Loaded_Building(const unit_building::Unit& unit)
        : folder((std::string("one_building_") + unit.name).c_str()),
          loaded(
              folder.write(std::string("building-") + unit.name + ".ifc", unit_building::building_text(unit)),
              Model_Load_Options{}) {}
    Scratch_Folder folder;
    Loaded_File loaded;
};

const unit_building::Unit other_units[] = {unit_building::millimetre, unit_building::foot};
const unit_building::Unit all_units[] = {unit_building::metre, unit_building::millimetre,
                                         unit_building::foot};

} // namespace

BOOST_AUTO_TEST_SUITE(one_building_three_units)

BOOST_DATA_TEST_CASE(the_file_in_another_unit_gives_the_metre_files_model, bdata::make(other_units), unit) {
    std::map<std::string, Product_Shape> want, got;
    {
        Loaded_Building metres(unit_building::metre);
        BOOST_TEST_REQUIRE(metres.loaded.result == model_load_ok);
        want = shapes_of(metres.loaded.tree);
    }
    {
        Loaded_Building other(unit);
        BOOST_TEST_REQUIRE(other.loaded.result == model_load_ok);
        got = shapes_of(other.loaded.tree);
    }
    BOOST_TEST_REQUIRE(want.size() == 3u + unit_building::furniture_count); // the opening too
    BOOST_TEST_REQUIRE(got.size() == want.size());
    for (const auto& [id, w] : want) {
        BOOST_TEST_CONTEXT(w.name) {
            const auto found = got.find(id);
            BOOST_TEST_REQUIRE((found != got.end()));
            const Product_Shape& g = found->second;
            const double tolerance = 1e-6;
            BOOST_TEST(std::fabs(g.lo.x - w.lo.x) <= tolerance, g.lo.x << " against " << w.lo.x);
            BOOST_TEST(std::fabs(g.lo.y - w.lo.y) <= tolerance, g.lo.y << " against " << w.lo.y);
            BOOST_TEST(std::fabs(g.lo.z - w.lo.z) <= tolerance, g.lo.z << " against " << w.lo.z);
            BOOST_TEST(std::fabs(g.hi.x - w.hi.x) <= tolerance, g.hi.x << " against " << w.hi.x);
            BOOST_TEST(std::fabs(g.hi.y - w.hi.y) <= tolerance, g.hi.y << " against " << w.hi.y);
            BOOST_TEST(std::fabs(g.hi.z - w.hi.z) <= tolerance, g.hi.z << " against " << w.hi.z);
            BOOST_TEST(g.triangles == w.triangles);
            BOOST_TEST(g.placed == w.placed);
            BOOST_TEST(std::fabs(g.area - w.area) <= 1e-6 * w.area, g.area << " against " << w.area);
        }
    }
}

// The metre file's own answers, worked out here: the walls' areas with the opening cut and the top
// clipped, and every piece of furniture placing its chair (three items) or its pair (six).
BOOST_AUTO_TEST_CASE(the_metre_file_gives_the_building_it_describes) {
    Loaded_Building metres(unit_building::metre);
    BOOST_TEST_REQUIRE(metres.loaded.result == model_load_ok);
    const std::map<std::string, Product_Shape> shapes = shapes_of(metres.loaded.tree);
    using namespace unit_building;
    const auto shape_named = [&](const std::string& name) -> const Product_Shape* {
        for (const auto& [id, s] : shapes)
            if (s.name == name) return &s;
        return nullptr;
    };
    const Product_Shape* wall = shape_named("Wall with opening");
    BOOST_TEST_REQUIRE(wall != nullptr);
    const double wall_area =
        2 * (wall_length * wall_height + wall_length * wall_width + wall_width * wall_height) -
        2 * opening_width * opening_height + 2 * (opening_width + opening_height) * wall_width;
    BOOST_TEST(std::fabs(wall->area - wall_area) <= 1e-6, wall->area << " against " << wall_area);
    BOOST_TEST(std::fabs((wall->hi.z - wall->lo.z) - wall_height) <= 1e-9);
    BOOST_TEST(std::fabs(wall->lo.z - 5.0) <= 1e-9); // the site 2 m up, the storey 3 m above it
    const Product_Shape* clipped = shape_named("Clipped wall");
    BOOST_TEST_REQUIRE(clipped != nullptr);
    const double slope = std::hypot(clipped_length, 0.1 * clipped_length);
    const double clipped_area = 2 * clipped_length * (3.0 + 0.1 * clipped_length / 2) +
                                wall_width * (3.0 + 3.0 + 0.1 * clipped_length) +
                                clipped_length * wall_width + slope * wall_width;
    BOOST_TEST(std::fabs(clipped->area - clipped_area) <= 1e-6, clipped->area << " against " << clipped_area);
    BOOST_TEST(std::fabs((clipped->hi.z - clipped->lo.z) - (3.0 + 0.1 * clipped_length)) <= 1e-9);
    const double chair_area = 2 * (0.5 * 0.45 + 0.5 * 0.05 + 0.45 * 0.05) +
                              2 * (0.5 * 0.05 + 0.5 * 0.5 + 0.05 * 0.5) +
                              2 * (0.04 * 0.04 + 0.04 * 0.4 + 0.04 * 0.4);
    int chairs = 0;
    for (int k = 0; k < furniture_count; ++k) {
        const Product_Shape* piece = shape_named("Chair " + std::to_string(k));
        BOOST_TEST_REQUIRE(piece != nullptr);
        BOOST_TEST_CONTEXT("chair " << k) {
            const bool pair = k % operator_kinds == 4;
            BOOST_TEST(piece->placed == (pair ? 6u : 3u));
            // Areas of the chair under the operator: only the turned, mirrored and the nested ones
            // keep it; the scaled ones scale it.
            if (k % operator_kinds == 0 || k % operator_kinds == 2 || pair) {
                const double want = (pair ? 2 : 1) * chair_area;
                BOOST_TEST(std::fabs(piece->area - want) <= 1e-9, piece->area << " against " << want);
            } else if (k % operator_kinds == 1) {
                BOOST_TEST(std::fabs(piece->area - 2.25 * chair_area) <= 1e-9);
            } else if (k % operator_kinds == 5) {
                BOOST_TEST(std::fabs(piece->area - 0.64 * chair_area) <= 1e-9);
            }
            // Every piece stands on the storey's floor (3 m above the site, which lies 2 m up) raised
            // by the map's origin (0.05 m) as the operator scales it: the map's items are placed at
            // the map's origin and then carried by the operator.
            const double raised = k % operator_kinds == 1   ? 1.5
                                  : k % operator_kinds == 3 ? 2.0
                                  : k % operator_kinds == 5 ? 0.8
                                                            : 1.0;
            BOOST_TEST(std::fabs(piece->lo.z - (5.0 + 0.05 * raised)) <= 1e-9, piece->lo.z);
            ++chairs;
        }
    }
    BOOST_TEST(chairs == furniture_count);
}

// The quantities and the properties as the file gives them: their values in the file's units and
// those units' names, for the wall with an opening and the clipped wall.
BOOST_DATA_TEST_CASE(quantities_and_properties_show_in_the_files_units, bdata::make(all_units), unit) {
    Loaded_Building building(unit);
    BOOST_TEST_REQUIRE(building.loaded.result == model_load_ok);
    Ifc_Tree_Node* wall = nullptr;
    for (Smp_Node* n = building.loaded.tree.first(); n != nullptr && wall == nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n);
            node->get_name() != nullptr && std::u16string_view(node->get_name()) == u"Wall with opening")
            wall = node;
    BOOST_TEST_REQUIRE(wall != nullptr);
    Ifc_Project* project = wall->find_project();
    BOOST_TEST_REQUIRE(project != nullptr);
    using namespace unit_building;
    const double side = wall_length * wall_height - opening_width * opening_height;
    struct Row {
        const char16_t* set;
        const char16_t* name;
        double metric; // in metres, square or cubic metres
        int power;     // 1 length, 2 area, 3 volume
    };
    const Row rows[] = {
        {u"Qto_WallBaseQuantities", u"Length", wall_length, 1},
        {u"Qto_WallBaseQuantities", u"Width", wall_width, 1},
        {u"Qto_WallBaseQuantities", u"Height", wall_height, 1},
        {u"Qto_WallBaseQuantities", u"NetSideArea", side, 2},
        {u"Qto_WallBaseQuantities", u"NetVolume", side * wall_width, 3},
        {u"Dimensions", u"Width", wall_width, 1},
        {u"Dimensions", u"Side Area", side, 2},
    };
    for (const Row& row : rows) {
        BOOST_TEST_CONTEXT(utf8(row.set) << "/" << utf8(row.name)) {
            const Ifc_Tree_Node* found = wall->find_property(row.set, row.name);
            BOOST_TEST_REQUIRE(found != nullptr);
            const double size = row.power == 1   ? unit.metres
                                : row.power == 2 ? unit.square_metres
                                                 : unit.cubic_metres;
            const char* symbol = row.power == 1 ? unit.length : row.power == 2 ? unit.area : unit.volume;
            double value = 0;
            const char* text = nullptr;
            if (const auto* q = dynamic_cast<const Ifc_Physical_Simple_Quantity*>(found->entity)) {
                value = q->value;
                text = q->get_unit_text(project);
            } else if (const auto* v = dynamic_cast<const Ifc_Property_Single_Value*>(found->entity)) {
                value = v->NominalValue.number;
                text = v->get_unit_text(project);
            }
            BOOST_TEST(std::fabs(value - row.metric / size) <= 1e-9 * row.metric / size,
                       value << " against " << row.metric / size);
            BOOST_TEST(shown_unit_text(text).to_utf8() == symbol);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(one_building_three_units_compared)

// The feet file (and the millimetre one) opened as a revision of the metre file: the same
// building, so every product is unchanged, its quantities and properties in other units too.
BOOST_DATA_TEST_CASE(a_revision_in_another_unit_changes_nothing, bdata::make(other_units), unit) {
    Settings_Scope settings;
    Scratch_Folder folder("one_building_revision");
    const std::string base =
        folder.write("building-m.ifc", unit_building::building_text(unit_building::metre));
    const std::string other =
        folder.write(std::string("building-") + unit.name + ".ifc", unit_building::building_text(unit));
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    trees_test::Comparing_Services comparing;
    Ifc_Tree model;
    Ifc_File_Tree pending;
    trees_test::queue_file(pending, base);
    BOOST_TEST_REQUIRE(load_files(model, pending, {}).loaded == 1u);
    Ifc_File_Tree queue;
    trees_test::queue_file(queue, other, "other");
    BOOST_TEST_REQUIRE(load_revisions(model, queue, model.files.first_file(), {}) == model_load_ok);
    const Ifc_File_Node* file = model.files.first_file();
    int seen = 0;
    for (Smp_Node* n = file->root; n != nullptr;
         n = n == file->root->last_descendant() ? nullptr : n->next()) {
        const auto* node = static_cast<Ifc_Tree_Node*>(n);
        const Ifc_Product* p = node->get_product();
        if (p == nullptr || p->tree_node != n) continue;
        ++seen;
        BOOST_TEST(p->revision_state == revision_unchanged, utf8(node->get_name())
                                                                << ": " << p->revision_state);
    }
    BOOST_TEST(seen >= 3 + unit_building::furniture_count);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

struct Product_Cut {
    std::string name;
    double loops = 0; // the length of the section outlines, metres
    double caps = 0;  // the area of the caps, square metres
    size_t points = 0;
};

// Every product cut by the planes (world coordinates, metres) as the view's section cuts it.
std::map<std::string, Product_Cut> cuts_of(Ifc_Tree& tree,
                                           const std::vector<std::pair<OpenGL::Vector3d, double>>& planes) {
    std::vector<OpenGL::Plane> model_planes;
    for (const auto& [normal, at] : planes) {
        // n . p = at in the world, the model lying global_model_offset from it.
        const double d = -(at - (normal.x * global_model_offset.x + normal.y * global_model_offset.y +
                                 normal.z * global_model_offset.z));
        model_planes.emplace_back(OpenGL::Vector3f(float(normal.x), float(normal.y), float(normal.z)), d);
    }
    std::map<std::string, Product_Cut> cuts;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->tree_node != n || p->GlobalId == nullptr) continue;
        Product_Cut c;
        c.name = utf8(static_cast<Ifc_Tree_Node*>(n)->get_name());
        p->build_section_lines(model_planes);
        for (const Section_Line& line : p->section_lines)
            for (const Section_Loop& loop : line.loops)
                for (size_t i = 0; i < loop.points.size(); ++i)
                    c.loops += (loop.points[(i + 1) % loop.points.size()] - loop.points[i]).length();
        p->build_section_caps(model_planes);
        for (const Section_Cap& cap : p->section_caps)
            for (size_t i = 0; i + 2 < cap.triangles.size(); i += 3)
                c.caps += 0.5 * OpenGL::cross(cap.triangles[i + 1] - cap.triangles[i],
                                              cap.triangles[i + 2] - cap.triangles[i])
                                    .length();
        c.points = p->section_points.size();
        cuts[UnicodeString(p->GlobalId).to_utf8()] = c;
    }
    return cuts;
}

struct Section_Mode {
    Section_Mode() { OpenGL::set_section_cap_mode(true); }
    ~Section_Mode() { OpenGL::set_section_cap_mode(false); }
};

} // namespace

BOOST_AUTO_TEST_SUITE(one_building_three_units_cut)

// Cut through the chairs' legs, through the opening and along the walls: the outlines, caps and
// section points of every product are those of the metre file.
BOOST_DATA_TEST_CASE(the_section_cuts_the_same_outlines_in_every_unit, bdata::make(other_units), unit) {
    Section_Mode caps;
    const std::vector<std::pair<OpenGL::Vector3d, double>> planes = {
        {{0, 0, 1}, 5.3}, {{0, 0, 1}, 6.5}, {{1, 0, 0}, 103.0}};
    std::map<std::string, Product_Cut> want, got;
    for (int pass = 0; pass < 2; ++pass) {
        Loaded_Building building(pass == 0 ? unit_building::metre : unit);
        BOOST_TEST_REQUIRE(building.loaded.result == model_load_ok);
        (pass == 0 ? want : got) = cuts_of(building.loaded.tree, {planes[0]});
        for (size_t i = 1; i < planes.size(); ++i)
            for (auto& [id, c] : cuts_of(building.loaded.tree, {planes[i]})) {
                Product_Cut& all = (pass == 0 ? want : got)[id];
                all.loops += c.loops;
                all.caps += c.caps;
                all.points += c.points;
            }
    }
    BOOST_TEST_REQUIRE(got.size() == want.size());
    int cut = 0;
    for (const auto& [id, w] : want) {
        BOOST_TEST_CONTEXT(w.name) {
            const Product_Cut& g = got[id];
            BOOST_TEST(std::fabs(g.loops - w.loops) <= 1e-6 * (1 + w.loops),
                       g.loops << " against " << w.loops);
            BOOST_TEST(std::fabs(g.caps - w.caps) <= 1e-6 * (1 + w.caps), g.caps << " against " << w.caps);
            BOOST_TEST(g.points == w.points);
            if (w.caps > 0) ++cut;
        }
    }
    BOOST_TEST(cut > unit_building::furniture_count / 2);
}

BOOST_AUTO_TEST_SUITE_END()
