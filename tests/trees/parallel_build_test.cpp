// A model built by one worker thread per stage and by four, and with its entities made by one
// thread and by several, gives the same entities, tree, products, placements, meshes, edges,
// boxes, alignment lines and property rows: the threads share out the work, never its result.
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "property_test_support.h"
#include "trees_test_support.h"

#include "core/ui_services.h"
#include "geometry/face.h"
#include "geometry/solid.h"
#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Every figure of a loaded model that a stage on the workers makes, one line per node, with
// the doubles as their bits so that a last-bit difference shows.
struct Model_Print {
    std::vector<std::string> lines;
    std::size_t products = 0, meshes = 0, faces = 0, edge_points = 0, rows = 0, entities = 0;
    std::size_t placements = 0, line_points = 0;
    Parallel_Creation_Report creation;
};

class Printer {
public:
    explicit Printer(Model_Print& out) : out_(out) {}

    void node(const Ifc_Tree_Node& node, const char* tree) {
        std::string line = std::string(tree) + " " + std::to_string(node.depth()) + " #" +
                           std::to_string(node.step_id) + " " + std::to_string(node.type_code) + " " +
                           node.get_caption().to_utf8();
        if (node.entity != nullptr) {
            UnicodeString text;
            node.entity->get_display_text(text);
            line += " = " + text.to_utf8();
        }
        out_.lines.push_back(line);
    }

    void product(Ifc_Product& product) {
        ++out_.products;
        OpenGL::Vector3d lo, hi;
        product.get_mesh_bounds(lo, hi);
        std::string line = "box";
        for (double v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
            add_bits(line, v);
        out_.lines.push_back(line);
        if (product.ObjectPlacement != nullptr && product.ObjectPlacement->matrix_computed()) {
            ++out_.placements;
            std::string placed = "placement";
            for (double v : product.ObjectPlacement->matrix.m)
                add_bits(placed, v);
            out_.lines.push_back(placed);
        }
        for (const auto& solid : product.solids)
            mesh(*solid);
        if (auto* alignment = dynamic_cast<Ifc_Alignment*>(&product)) {
            // Its lines, wherever they went: its own, or its layouts'.
            for (const auto& solid : alignment->solids)
                lines(*solid);
            for (Ifc_Product* layout : {static_cast<Ifc_Product*>(alignment->horizontal),
                                        static_cast<Ifc_Product*>(alignment->vertical)})
                if (layout != nullptr)
                    for (const auto& solid : layout->solids)
                        lines(*solid);
        }
    }

    void rows(const Ifc_Tree_Node* root) {
        if (root == nullptr) return;
        const int depth = root->depth();
        for (const Smp_Node* n = root; n != nullptr; n = n->next()) {
            if (n != root && n->depth() <= depth) break;
            node(*static_cast<const Ifc_Tree_Node*>(n), "row");
            ++out_.rows;
        }
    }

private:
    static void add_bits(std::string& line, double v) {
        line += " " + std::to_string(std::bit_cast<std::uint64_t>(v));
    }

    void mesh(const OpenGL::Solid& solid) {
        ++out_.meshes;
        std::uint64_t sum = 0;
        for (const OpenGL::Face* f = solid.first_face; f != nullptr; f = f->next) {
            ++out_.faces;
            for (const OpenGL::Vector3d* p : {&f->p0, &f->p1, &f->p2})
                sum = sum * 31 + std::bit_cast<std::uint64_t>(p->x) + 7 * std::bit_cast<std::uint64_t>(p->y) +
                      13 * std::bit_cast<std::uint64_t>(p->z);
        }
        std::uint64_t edge_sum = 0;
        for (const OpenGL::Vector3d& p : solid.edges)
            edge_sum = edge_sum * 31 + std::bit_cast<std::uint64_t>(p.x) +
                       7 * std::bit_cast<std::uint64_t>(p.y) + 13 * std::bit_cast<std::uint64_t>(p.z);
        out_.edge_points += solid.edges.size();
        out_.lines.push_back("mesh " + std::to_string(solid.face_count) + " " + std::to_string(sum) +
                             " edges " + std::to_string(solid.edges.size()) + " " + std::to_string(edge_sum));
    }

    void lines(const OpenGL::Solid& solid) {
        out_.line_points += solid.edges.size();
        out_.lines.push_back("lines");
        mesh(solid);
    }

    Model_Print& out_;
};

Model_Print load_and_print(const std::string& path, int workers, unsigned entity_threads) {
    Model_Load_Options options;
    options.geometry.workers = workers;
    options.entity_threads = entity_threads;
    Model_Print out;
    trees_test::Loaded_File loaded(path, options);
    BOOST_TEST_REQUIRE(loaded.result == model_load_ok);
    Ifc_Tree& tree = loaded.tree;
    out.creation = loaded.report.entities;
    Printer print(out);
    // Every entity the load made, by id, as its class and display text show it.
    for (uint32_t id = 1; id < tree.entities.count(); ++id)
        if (const Ifc_Node* e = tree.entities.at(static_cast<int32_t>(id))) {
            UnicodeString text;
            e->get_display_text(text);
            out.lines.push_back("entity #" + std::to_string(id) + " " + std::to_string(e->type_code) + " " +
                                text.to_utf8());
            ++out.entities;
        }
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        print.node(*node, "tree");
        Ifc_Product* product = node->get_product();
        if (product != nullptr && product->tree_node == node) print.product(*product);
        if (Ifc_Tree_Node* rows = node->property_node(); rows != nullptr && rows != node) print.rows(rows);
    }
    return out;
}

struct Parallel_Row {
    const char* path;
};
std::ostream& operator<<(std::ostream& os, const Parallel_Row& row) {
    return os << row.path;
}

// Openings cut on the workers, faceted and swept bodies, mapped items and computed rows; one
// sample, as each load here takes seconds under the sanitizers.
const Parallel_Row parallel_rows[] = {
    {"opensourceBIM-TestFiles/AC11-Institute-Var-2-IFC.ifc"},
};

// The signal sample with elements placed along its alignment's gradient curve every 2.5 m of
// its kilometre, left and right of it and above it: more placements to a level of their chains
// than the loading thread computes alone.
constexpr int placed_signals = 440;
std::string signals_along_the_alignment() {
    std::string text = trees_test::read_text(
        trees_test::sample("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc"));
    std::string records, contained;
    for (int k = 0; k < placed_signals; ++k) {
        const int id = 90000 + 4 * k;
        const std::string n = std::to_string(id);
        char guid[23];
        std::snprintf(guid, sizeof guid, "3Placed%015d", k);
        records += "#" + n + "=IFCSIGNAL('" + guid + "',#1,'Placed " + std::to_string(k) + "',$,$,#" +
                   std::to_string(id + 1) + ",$,$,$);\n";
        records +=
            "#" + std::to_string(id + 1) + "=IFCLINEARPLACEMENT(#2279,#" + std::to_string(id + 2) + ",$);\n";
        records +=
            "#" + std::to_string(id + 2) + "=IFCAXIS2PLACEMENTLINEAR(#" + std::to_string(id + 3) + ",$,$);\n";
        records += "#" + std::to_string(id + 3) + "=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(" +
                   std::to_string(2.5 * k) + ")," + std::to_string((k % 5) - 2) + ".," +
                   std::to_string(k % 3) + ".,0.,#2543);\n";
        contained += (k == 0 ? "#" : ",#") + n;
    }
    records += "#99999=IFCRELCONTAINEDINSPATIALSTRUCTURE('3PlacedContainment0001',#1,$,$,(" + contained +
               "),#2273);\n";
    const std::size_t end = text.rfind("ENDSEC;");
    if (end == std::string::npos) return {};
    text.insert(end, records);
    return text;
}

// A grid of members, each swept from a rectangle of its own and placed by a chain of three
// placements (the storey's, its row's, its own). Every seventh member is cut by one cutter that
// all of them share, every eleventh is its predecessor's swept body cut again (a top that is
// another's operand), every thirteenth places a shared swept mesh twice through mapped items:
// the placements and the plan of the item jobs are made side by side, and the jobs that share an
// operand must still fall into one.
constexpr int grid_members = 300;
std::string member_grid() {
    std::string lines =
        "#60=IFCCARTESIANPOINT((0.,0.));\n#61=IFCAXIS2PLACEMENT2D(#60,$);\n"
        "#62=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,0.3,40.);\n"
        "#63=IFCCARTESIANPOINT((0.,0.,1.5));\n#64=IFCAXIS2PLACEMENT3D(#63,#21,#22);\n"
        "#65=IFCEXTRUDEDAREASOLID(#62,#64,#21,0.5);\n"
        "#70=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,0.2,0.2);\n#71=IFCEXTRUDEDAREASOLID(#70,#23,#21,1.);\n"
        "#72=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#71));\n#73=IFCREPRESENTATIONMAP(#23,#72);\n"
        "#74=IFCCARTESIANPOINT((0.5,0.,0.));\n#75=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#20,1.,$);\n"
        "#76=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#74,1.,$);\n"
        "#77=IFCMAPPEDITEM(#73,#75);\n#78=IFCMAPPEDITEM(#73,#76);\n";
    int id = 1000;
    const auto ref = [](int n) { return "#" + std::to_string(n); };
    std::string contained;
    int row_placement = 0;
    int last_solid = 0;
    for (int k = 0; k < grid_members; ++k) {
        if (k % 20 == 0) {
            const int point = id++;
            row_placement = id++;
            const int axes = id++;
            lines += ref(point) + "=IFCCARTESIANPOINT((0.," + std::to_string(k / 20 * 3) + ".,0.));\n";
            lines += ref(axes) + "=IFCAXIS2PLACEMENT3D(" + ref(point) + ",$,$);\n";
            lines += ref(row_placement) + "=IFCLOCALPLACEMENT(#40," + ref(axes) + ");\n";
        }
        const int point = id++, axes = id++, placement = id++, profile = id++, solid = id++;
        lines += ref(point) + "=IFCCARTESIANPOINT((" + std::to_string(k % 20) + ".25,0.,0.));\n";
        lines += ref(axes) + "=IFCAXIS2PLACEMENT3D(" + ref(point) + ",#21,#22);\n";
        lines += ref(placement) + "=IFCLOCALPLACEMENT(" + ref(row_placement) + "," + ref(axes) + ");\n";
        lines += ref(profile) + "=IFCRECTANGLEPROFILEDEF(.AREA.,$,#61,0." + std::to_string(1 + k % 9) + ",2.5);\n";
        lines += ref(solid) + "=IFCEXTRUDEDAREASOLID(" + ref(profile) + ",#23,#21," + std::to_string(1 + k % 4) +
                 ".);\n";
        std::string body = ref(solid);
        if (k % 7 == 0) {
            const int cut = id++;
            lines += ref(cut) + "=IFCBOOLEANRESULT(.DIFFERENCE.," + ref(solid) + ",#65);\n";
            body = ref(cut);
        } else if (k % 11 == 0 && last_solid != 0) {
            const int cut = id++;
            lines += ref(cut) + "=IFCBOOLEANRESULT(.DIFFERENCE.," + ref(last_solid) + ",#71);\n";
            body = ref(cut);
        }
        if (k % 13 == 0) body += ",#77,#78";
        last_solid = solid;
        const int shape = id++, definition = id++, member = id++;
        lines += ref(shape) + "=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(" + body + "));\n";
        lines += ref(definition) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(shape) + "));\n";
        char guid[23];
        std::snprintf(guid, sizeof guid, "3Member%015d", k);
        lines += ref(member) + "=IFCMEMBER('" + guid + "',$,'Member " + std::to_string(k) + "',$,$," +
                 ref(placement) + "," + ref(definition) + ",$,.NOTDEFINED.);\n";
        contained += (contained.empty() ? "#" : ",#") + std::to_string(member);
    }
    lines += ref(id) + "=IFCRELCONTAINEDINSPATIALSTRUCTURE('3MemberContainment0001',$,$,$,(" + contained +
             "),#45);\n";
    return metre_model(lines);
}

// Walls extruded from one profile of a polyline that names one point again and again, so many
// times that the walls together would reach the faces all the swept solids of the file may have,
// and a slab of a rectangle after them. The walls make no faces; the slab is built whichever of
// them a worker reaches first.
constexpr int repeated_points = 100000;
constexpr int repeated_point_walls = 10;
std::string slab_beside_walls_of_one_repeated_point() {
    std::string points = "#60";
    points.reserve(4u * repeated_points);
    for (int i = 1; i < repeated_points; ++i)
        points += ",#60";
    std::string lines = "#60=IFCCARTESIANPOINT((0.,0.));\n#61=IFCAXIS2PLACEMENT2D(#60,$);\n"
                        "#62=IFCPOLYLINE((" +
                        points +
                        "));\n#63=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,'Point',#62);\n"
                        "#64=IFCRECTANGLEPROFILEDEF(.AREA.,'Slab',#61,5.,4.);\n";
    std::string contained;
    int id = 100;
    const auto ref = [](int n) { return "#" + std::to_string(n); };
    const auto product = [&](const std::string& kind, const std::string& name, const char* profile) {
        const int solid = id++, shape = id++, definition = id++, element = id++;
        lines += ref(solid) + "=IFCEXTRUDEDAREASOLID(" + profile + ",#23,#21,3.);\n";
        lines += ref(shape) + "=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(" + ref(solid) + "));\n";
        lines += ref(definition) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(shape) + "));\n";
        char guid[23];
        std::snprintf(guid, sizeof guid, "3Repeat%015d", element);
        lines += ref(element) + "=" + kind + "('" + guid + "',$,'" + name + "',$,$,#40," + ref(definition) +
                 ",$,$);\n";
        contained += (contained.empty() ? "#" : ",#") + std::to_string(element);
    };
    for (int k = 0; k < repeated_point_walls; ++k)
        product("IFCWALL", "Wall " + std::to_string(k), "#63");
    product("IFCSLAB", "Slab", "#64");
    lines += ref(id) + "=IFCRELCONTAINEDINSPATIALSTRUCTURE('3RepeatContainment00001',$,$,$,(" + contained +
             "),#45);\n";
    return metre_model(lines);
}

} // namespace

BOOST_AUTO_TEST_SUITE(parallel_build)

void check_same(const Model_Print& one, const Model_Print& other) {
    BOOST_TEST(other.entities == one.entities);
    BOOST_TEST(other.products == one.products);
    BOOST_TEST(other.meshes == one.meshes);
    BOOST_TEST(other.faces == one.faces);
    BOOST_TEST_REQUIRE(other.lines.size() == one.lines.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < one.lines.size(); ++i)
        if (other.lines[i] != one.lines[i] && ++differing <= 5)
            BOOST_TEST(other.lines[i] == one.lines[i], "line " << i);
    BOOST_TEST(differing == 0u);
}

BOOST_DATA_TEST_CASE(four_workers_build_what_one_worker_builds, bdata::make(parallel_rows), row) {
    const std::string path = std::string(TESSALINE_SAMPLES_DIR) + "/" + row.path;
    const Model_Print one = load_and_print(path, 1, 1);
    // The sample reaches every stage: products with meshes, edges and computed rows.
    BOOST_TEST(one.products > 100u);
    BOOST_TEST(one.faces > 10000u);
    BOOST_TEST(one.edge_points > 1000u);
    BOOST_TEST(one.rows > 1000u);
    BOOST_TEST(!one.creation.used);
    BOOST_TEST_CONTEXT("four geometry workers") check_same(one, load_and_print(path, 4, 1));
    BOOST_TEST_CONTEXT("eight geometry workers") check_same(one, load_and_print(path, 8, 1));
    {
        // Its points, B-reps and properties made first on four threads, in several rounds.
        const Model_Print threaded = load_and_print(path, 1, 4);
        BOOST_TEST(threaded.creation.used);
        BOOST_TEST(threaded.creation.created > 10000u);
        BOOST_TEST(threaded.creation.rounds > 3u);
        BOOST_TEST(threaded.creation.refused == 0u);
        BOOST_TEST_CONTEXT("four entity threads") check_same(one, threaded);
    }
}

// The workers are threads kept from load to load: what a load leaves in them (their face lists,
// tessellators, text and object caches) must not reach the next model. A model loaded after
// another is built as it was built first.
BOOST_DATA_TEST_CASE(a_model_loaded_after_another_builds_what_it_built_first, bdata::make(parallel_rows),
                     row) {
    const std::string path = std::string(TESSALINE_SAMPLES_DIR) + "/" + row.path;
    const Model_Print first = load_and_print(path, 8, 1);
    const Model_Print other =
        load_and_print(std::string(TESSALINE_SAMPLES_DIR) +
                           "/buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc",
                       8, 4);
    BOOST_TEST(other.products > 0u);
    BOOST_TEST_CONTEXT("after another model") check_same(first, load_and_print(path, 8, 1));
    BOOST_TEST_CONTEXT("entities on four threads, after another model")
    check_same(first, load_and_print(path, 8, 4));
}

// Placements along a gradient curve, computed side by side on the workers, and the alignment's
// layout lines, made on a worker beside the item meshes.
BOOST_AUTO_TEST_CASE(placements_along_an_alignment_and_its_lines_do_not_depend_on_the_workers) {
    const trees_test::Scratch_Folder folder("parallel_placements");
    const std::string text = signals_along_the_alignment();
    BOOST_TEST_REQUIRE(!text.empty());
    const std::string path = folder.write("signals.ifc", text);
    const Model_Print one = load_and_print(path, 1, 1);
    BOOST_TEST(one.placements > static_cast<std::size_t>(placed_signals));
    BOOST_TEST(one.line_points > 100u);
    BOOST_TEST_CONTEXT("four geometry workers") check_same(one, load_and_print(path, 4, 1));
    BOOST_TEST_CONTEXT("eight geometry workers") check_same(one, load_and_print(path, 8, 1));
}

// The placements computed beside the plan of the item jobs, and the jobs of items that share an
// operand: every placement, mesh and box as one worker builds them, with two and with eight.
BOOST_AUTO_TEST_CASE(placements_beside_the_item_plan_and_shared_operands_do_not_depend_on_the_workers) {
    const trees_test::Scratch_Folder folder("parallel_member_grid");
    const std::string path = folder.write("grid.ifc", member_grid());
    const Model_Print one = load_and_print(path, 1, 1);
    BOOST_TEST(one.products >= static_cast<std::size_t>(grid_members));
    BOOST_TEST(one.placements >= static_cast<std::size_t>(grid_members));
    // A mesh for each member, the cut ones and those placing the shared mesh with more faces than
    // the twelve triangles of a swept rectangle.
    BOOST_TEST(one.meshes == static_cast<std::size_t>(grid_members));
    BOOST_TEST(one.faces > static_cast<std::size_t>(12 * grid_members + 24 * (grid_members / 13)));
    BOOST_TEST_CONTEXT("two geometry workers") check_same(one, load_and_print(path, 2, 1));
    BOOST_TEST_CONTEXT("eight geometry workers") check_same(one, load_and_print(path, 8, 1));
    BOOST_TEST_CONTEXT("eight geometry workers, again") check_same(one, load_and_print(path, 8, 1));
}

// A profile's repeated points make no faces and take none from what the file's swept solids may
// have together: the slab after the walls of one repeated point is built by one worker and by
// eight alike.
BOOST_AUTO_TEST_CASE(walls_of_one_repeated_point_leave_the_slab_beside_them_built_on_any_workers) {
    const trees_test::Scratch_Folder folder("parallel_repeated_points");
    const std::string path = folder.write("repeated.ifc", slab_beside_walls_of_one_repeated_point());
    const Model_Print one = load_and_print(path, 1, 1);
    BOOST_TEST(one.products >= static_cast<std::size_t>(repeated_point_walls + 1));
    // The slab's box: two caps and four walls of two triangles each; the walls make none.
    BOOST_TEST(one.faces == 12u);
    BOOST_TEST_CONTEXT("eight geometry workers") check_same(one, load_and_print(path, 8, 1));
    BOOST_TEST_CONTEXT("two geometry workers") check_same(one, load_and_print(path, 2, 1));
}

BOOST_AUTO_TEST_SUITE_END()
