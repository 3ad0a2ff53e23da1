// Small files whose shared references nest deep: mapped items of the map one level down, complex
// properties holding the one below, composite curves whose segments share the curve below,
// booleans whose operands are the solid below, and geometric sets listing the set below, each
// level referring to the one below fan-out times. Expanded they are fan-out^depth times their
// leaf; the load must cost what the file holds (counted here by what it built, never by time),
// name what it leaves out, and stop on a cancel given from another thread. The sweeps along such
// curves are bounded by the faces they would make.
#include "trees/geometry_build.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_loading.h"
#include "trees/product_mesh_count.h"
#include "trees/property_nodes.h"
#include "trees_test_support.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_roots.h"
#include "model/core/ifc_profiles.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <ostream>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

enum class Nest_Kind { mapped, complex, composite, boolean, geometric_set };

const char* kind_name(Nest_Kind kind) {
    switch (kind) {
    case Nest_Kind::mapped:
        return "mapped";
    case Nest_Kind::complex:
        return "complex";
    case Nest_Kind::composite:
        return "composite";
    case Nest_Kind::boolean:
        return "boolean";
    case Nest_Kind::geometric_set:
        return "geometric_set";
    }
    return "?";
}

const char* const model_head = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                               "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
                               "#1=IFCPROJECT('0$WU4A9R19$vKWO$AdOnKA',$,'Project',$,$,$,$,(#2),$);\n"
                               "#2=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-5,#4,$);\n"
                               "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
                               "#5=IFCBUILDING('39t4Pu3nTC4ekXYRIHJB9W',$,'Building',$,$,#6,$,$,$,$,$,$);\n"
                               "#6=IFCLOCALPLACEMENT($,#4);\n"
                               "#7=IFCRELAGGREGATES('091a6ewbvCMQ2Vyiqspa7a',$,$,$,#1,(#5));\n"
                               "#8=IFCWALL('0DWgwt6o1FOx7466fPk$jl',$,'Nested wall',$,$,#6,#9,$,$);\n"
                               "#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Sa3dTJGn0H8TQIGiuGQd5',$,$,$,(#8),#5);\n"
                               "#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n#12=IFCDIRECTION((0.,0.,1.));\n"
                               "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n"
                               "#14=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#13));\n"
                               "#15=IFCCARTESIANTRANSFORMATIONOPERATOR3D($,$,#3,1.,$);\n";
const char* const model_tail = "ENDSEC;\nEND-ISO-10303-21;\n";

std::string record_ref(int record) {
    return "#" + std::to_string(record);
}

std::string record_refs(int record, int fan_out) {
    std::string out;
    for (int k = 0; k < fan_out; ++k)
        out += (k > 0 ? "," : "") + record_ref(record);
    return out;
}

// As tools/make_shared_reference_seeds.py writes them.
std::string nested_model(Nest_Kind kind, int fan_out, int depth) {
    std::string body;
    const auto line = [&body](const std::string& text) { body += text + ";\n"; };
    int n = 100;
    switch (kind) {
    case Nest_Kind::mapped: {
        int shape = 14;
        for (int level = 0; level < depth; ++level) {
            line(record_ref(n) + "=IFCREPRESENTATIONMAP(#4," + record_ref(shape) + ")");
            std::string items;
            for (int k = 0; k < fan_out; ++k) {
                line(record_ref(n + 1 + k) + "=IFCMAPPEDITEM(" + record_ref(n) + ",#15)");
                items += (k > 0 ? "," : "") + record_ref(n + 1 + k);
            }
            shape = n + 1 + fan_out;
            line(record_ref(shape) + "=IFCSHAPEREPRESENTATION(#2,'Body','MappedRepresentation',(" + items + "))");
            n = shape + 1;
        }
        line("#9=IFCPRODUCTDEFINITIONSHAPE($,$,(" + record_ref(shape) + "))");
        break;
    }
    case Nest_Kind::complex: {
        line("#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#14))");
        line("#99=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('v'),$)");
        int below = 99;
        for (int level = 0; level < depth; ++level, ++n) {
            line(record_ref(n) + "=IFCCOMPLEXPROPERTY('c" + std::to_string(level) + "',$,'u',(" + record_refs(below, fan_out) + "))");
            below = n;
        }
        line(record_ref(n) + "=IFCPROPERTYSET('2aG1gZj7PD2PztLOx2$IVX',$,'Pset',$,(" + record_ref(below) + "))");
        line(record_ref(n + 1) + "=IFCRELDEFINESBYPROPERTIES('1$EkFElNT8TB_VUVG1FtMe',$,$,$,(#8)," + record_ref(n) + ")");
        break;
    }
    case Nest_Kind::composite: {
        line("#90=IFCCARTESIANPOINT((0.,0.))");
        line("#91=IFCCARTESIANPOINT((1.,0.))");
        line("#92=IFCCARTESIANPOINT((1.,1.))");
        line("#93=IFCPOLYLINE((#90,#91,#92,#90))");
        int below = 93;
        for (int level = 0; level < depth; ++level, n += 2) {
            line(record_ref(n) + "=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.," + record_ref(below) + ")");
            line(record_ref(n + 1) + "=IFCCOMPOSITECURVE((" + record_refs(n, fan_out) + "),.F.)");
            below = n + 1;
        }
        line(record_ref(n) + "=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$," + record_ref(below) + ")");
        line(record_ref(n + 1) + "=IFCEXTRUDEDAREASOLID(" + record_ref(n) + ",$,#12,1.)");
        line(record_ref(n + 2) + "=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(" + record_ref(n + 1) + "))");
        line("#9=IFCPRODUCTDEFINITIONSHAPE($,$,(" + record_ref(n + 2) + "))");
        break;
    }
    case Nest_Kind::boolean: {
        int below = 13;
        for (int level = 0; level < depth; ++level) {
            int first = below;
            for (int k = 0; k < std::max(fan_out - 1, 1); ++k, ++n) {
                line(record_ref(n) + "=IFCBOOLEANRESULT(.UNION.," + record_ref(first) + "," + record_ref(below) + ")");
                first = n;
            }
            below = first;
        }
        line(record_ref(n) + "=IFCSHAPEREPRESENTATION(#2,'Body','CSG',(" + record_ref(below) + "))");
        line("#9=IFCPRODUCTDEFINITIONSHAPE($,$,(" + record_ref(n) + "))");
        break;
    }
    case Nest_Kind::geometric_set: {
        line("#90=IFCCARTESIANPOINT((0.,0.,0.))");
        line("#91=IFCCARTESIANPOINT((1.,0.,0.))");
        line("#93=IFCPOLYLINE((#90,#91))");
        line("#94=IFCGEOMETRICCURVESET((#93))");
        int below = 94;
        for (int level = 0; level < depth; ++level, ++n) {
            line(record_ref(n) + "=IFCGEOMETRICCURVESET((" + record_refs(below, fan_out) + "))");
            below = n;
        }
        line(record_ref(n) + "=IFCSHAPEREPRESENTATION(#2,'Body','GeometricCurveSet',(" + record_ref(below) + "))");
        line("#9=IFCPRODUCTDEFINITIONSHAPE($,$,(" + record_ref(n) + "))");
        break;
    }
    }
    return model_head + body + model_tail;
}

// The records of a STEP text: its lines that start with an instance name.
uint32_t record_count(const std::string& text) {
    uint32_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '#') ++count;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return count;
}

uint64_t power_of(uint64_t base, int exponent) {
    uint64_t out = 1;
    for (int i = 0; i < exponent; ++i)
        out *= base;
    return out;
}

// The text with records that build nothing put before its end, as many as a file needs for the
// bound of its curves (curve_points_bound_for) to allow a curve of so many joined points.
std::string with_records_for_points(std::string text, std::size_t points) {
    const std::size_t records = points / curve_points_per_record + 1;
    std::string more;
    for (std::size_t i = 0; i < records; ++i)
        more += record_ref(100000 + static_cast<int>(i)) + "=IFCCARTESIANPOINT((0.,0.));\n";
    text.insert(text.rfind("ENDSEC;"), more);
    return text;
}

struct Bytes_Load {
    Bytes_Load() : scope(ui) {}
    int load(const std::string& text, Model_Load_Options options = {}) {
        file.path = u"nested.ifc";
        return load_model(tree, file, options, &report, text.data(), text.size());
    }
    Ifc_Product* wall() {
        for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
                p != nullptr && p->get_name() != nullptr && UnicodeString(p->get_name()) == UnicodeString(u"Nested wall"))
                return p;
        return nullptr;
    }
    // The texts of the messages "parts left out" (64) shown.
    std::vector<std::string> left_out_messages() const {
        std::vector<std::string> out;
        for (const Ui_Call& call : ui.calls())
            if (call.kind == "show_warning" && call.number == 64 && call.args.size() == 2)
                out.push_back(call.args[1].to_utf8());
        return out;
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    Model_Load_Report report;
};

// The nodes under every property node of the tree.
std::size_t all_property_nodes(const Smp_Tree& tree) {
    std::size_t count = 0;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (const Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->property_node != nullptr) {
            const int depth = p->property_node->depth();
            for (const Smp_Node* m = p->property_node->next(); m != nullptr && m->depth() > depth;
                 m = m->next())
                ++count;
        }
    return count;
}

std::size_t property_nodes(const Ifc_Product& product) {
    const Smp_Node* root = product.property_node;
    if (root == nullptr) return 0;
    std::size_t count = 1;
    const int depth = root->depth();
    for (const Smp_Node* n = root->next(); n != nullptr && n->depth() > depth; n = n->next())
        ++count;
    return count;
}

// The first item of the product's first shape as a geometric set, or null.
Ifc_Geometric_Set* top_geometric_set(const Ifc_Product& product) {
    if (product.Representation == nullptr || product.Representation->shapes.empty()) return nullptr;
    const Ifc_Representation* shape = product.Representation->shapes[0];
    if (shape == nullptr || shape->Items.empty()) return nullptr;
    return dynamic_cast<Ifc_Geometric_Set*>(shape->Items[0]);
}

struct Nested_Case {
    Nest_Kind kind;
    int fan_out;
    int depth;
};

std::ostream& operator<<(std::ostream& os, const Nested_Case& c) {
    return os << kind_name(c.kind) << " " << c.fan_out << "^" << c.depth;
}

// Patterns whose expansion passes every bound, and patterns small enough to be built whole.
const std::vector<Nested_Case> beyond_cases = {
    {Nest_Kind::mapped, 2, 28},    {Nest_Kind::mapped, 3, 20},    {Nest_Kind::mapped, 7, 40},    {Nest_Kind::complex, 2, 24},
    {Nest_Kind::complex, 5, 20},   {Nest_Kind::complex, 7, 40},   {Nest_Kind::composite, 2, 21}, {Nest_Kind::composite, 4, 14},
    {Nest_Kind::composite, 7, 40}, {Nest_Kind::boolean, 2, 40},   {Nest_Kind::boolean, 7, 40},
    {Nest_Kind::geometric_set, 2, 30}, {Nest_Kind::geometric_set, 7, 40},
};
const std::vector<Nested_Case> whole_cases = {
    {Nest_Kind::mapped, 2, 8}, {Nest_Kind::mapped, 7, 3}, {Nest_Kind::complex, 2, 6}, {Nest_Kind::complex, 3, 4},
    {Nest_Kind::composite, 2, 6}, {Nest_Kind::boolean, 2, 4},
};

} // namespace

BOOST_AUTO_TEST_SUITE(shared_reference_loading)

// Each deep pattern loads, with what it built bounded by the limits and what it left out named.
BOOST_DATA_TEST_CASE(deep_patterns_load_bounded_and_name_what_they_leave_out, bdata::make(beyond_cases), c) {
    Bytes_Load model;
    const std::string text = nested_model(c.kind, c.fan_out, c.depth);
    const std::size_t property_bound = property_walk_nodes_bound_for(record_count(text));
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    std::vector<Mapped_Mesh> placed;
    wall->collect_mapped_meshes(placed);
    BOOST_TEST(placed.size() <= max_placed_items);
    BOOST_TEST(product_mesh_count_sum(wall) <= static_cast<int>(max_placed_triangles));
    BOOST_TEST(property_nodes(*wall) <= property_bound + 16);
    const std::vector<std::string>& lines = model.report.geometry.left_out;
    const std::vector<std::string> messages = model.left_out_messages();
    switch (c.kind) {
    case Nest_Kind::mapped:
        // Left out whole, by the count of its placed items, which the message names.
        BOOST_TEST(wall->placements_left_out());
        BOOST_TEST(placed.empty());
        BOOST_TEST(wall->solids.empty());
        BOOST_TEST_REQUIRE(lines.size() == 1u);
        BOOST_TEST(lines[0].find("'Nested wall'") != std::string::npos, lines[0]);
        BOOST_TEST(lines[0].find("items") != std::string::npos, lines[0]);
        BOOST_TEST(model.report.geometry.failed == 1u);
        BOOST_TEST_REQUIRE(messages.size() == 1u);
        BOOST_TEST(messages[0].find("'Nested wall'") != std::string::npos, messages[0]);
        break;
    case Nest_Kind::complex: {
        // The shape is built; the members past the budget are left out and the set is named.
        BOOST_TEST(!wall->solids.empty());
        BOOST_TEST(property_nodes(*wall) >= property_bound / 2);
        BOOST_TEST_REQUIRE(messages.size() == 1u);
        BOOST_TEST(messages[0].find("'Pset'") != std::string::npos, messages[0]);
        break;
    }
    case Nest_Kind::composite:
        // The curve passes its bound: the product is not built, and named with the bound.
        BOOST_TEST(wall->solids.empty());
        BOOST_TEST_REQUIRE(lines.size() == 1u);
        BOOST_TEST(lines[0].find("'Nested wall' is not built") != std::string::npos, lines[0]);
        BOOST_TEST(lines[0].find(std::to_string(curve_points_bound_for(record_count(text)))) !=
                       std::string::npos,
                   lines[0]);
        BOOST_TEST(messages.size() == 1u);
        break;
    case Nest_Kind::boolean:
        // Operands shared at every level are built once: the union of a box with itself is the box.
        BOOST_TEST(lines.empty());
        BOOST_TEST(product_mesh_count_sum(wall) == 12);
        break;
    case Nest_Kind::geometric_set:
        // A set listed in a set is left out: the top set lists nothing, and nothing is built.
        BOOST_TEST(lines.empty());
        BOOST_TEST(wall->solids.empty());
        BOOST_TEST_REQUIRE(top_geometric_set(*wall) != nullptr);
        BOOST_TEST(top_geometric_set(*wall)->Elements.empty());
        break;
    }
}

// Patterns within the bounds are built whole: a map placed at every place of the map above it
// is drawn at every place (fan-out^depth placements of the leaf's triangles), a complex property
// shown twice shows its members twice.
BOOST_DATA_TEST_CASE(small_patterns_are_built_whole, bdata::make(whole_cases), c) {
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(nested_model(c.kind, c.fan_out, c.depth)) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(model.report.geometry.left_out.empty());
    BOOST_TEST(model.left_out_messages().empty());
    BOOST_TEST(!wall->placements_left_out());
    const uint64_t leaves = power_of(static_cast<uint64_t>(c.fan_out), c.depth);
    switch (c.kind) {
    case Nest_Kind::mapped: {
        std::vector<Mapped_Mesh> placed;
        wall->collect_mapped_meshes(placed);
        BOOST_TEST(placed.size() == leaves);
        BOOST_TEST(static_cast<uint64_t>(product_mesh_count_sum(wall)) == leaves * 12);
        Placed_Counter counter;
        BOOST_TEST(wall->placed_count(counter).triangles == leaves * 12);
        OpenGL::Vector3d lo, hi;
        BOOST_TEST(wall->get_mesh_bounds(lo, hi));
        break;
    }
    case Nest_Kind::complex:
        // The set, fan-out^level copies of each level and of the leaf, under the holder.
        BOOST_TEST(property_nodes(*wall) >= (leaves * static_cast<uint64_t>(c.fan_out) - 1) / (c.fan_out - 1));
        break;
    case Nest_Kind::composite:
    case Nest_Kind::boolean:
        BOOST_TEST(product_mesh_count_sum(wall) > 0);
        break;
    case Nest_Kind::geometric_set:
        break;
    }
}

// A cancel given from another thread while the load runs ends it as cancelled, whatever the
// pattern: the load's first question wakes the other thread, which answers from then on.
BOOST_DATA_TEST_CASE(a_cancel_from_another_thread_ends_the_load, bdata::make(beyond_cases), c) {
    Bytes_Load model;
    std::atomic<bool> cancel{false};
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false;
    std::thread canceller([&] {
        std::unique_lock guard(lock);
        // Generous: the load asks within its first steps; a stalled load fails the result check.
        changed.wait_for(guard, std::chrono::seconds(60), [&] { return asked; });
        cancel = true;
        changed.notify_all();
    });
    Model_Load_Options options;
    options.cancelled = [&] {
        std::unique_lock guard(lock);
        if (!asked) {
            asked = true;
            changed.notify_all();
            changed.wait_for(guard, std::chrono::seconds(60), [&] { return cancel.load(); });
        }
        return cancel.load();
    };
    const int result = model.load(nested_model(c.kind, c.fan_out, c.depth), options);
    canceller.join();
    BOOST_TEST(result == model_load_cancelled);
    BOOST_TEST(model.tree.first() == nullptr);
}

// The reproducer of the model_load fuzz target (each complex property holding the one below
// twice, 24 levels, 2 KB) shows what its records allow, not sixteen million rows, nor the 65,000
// a fixed bound of a set's walk gave it; the set is named.
BOOST_AUTO_TEST_CASE(a_complex_property_shared_twice_24_deep_shows_what_its_records_allow) {
    const std::string text =
        trees_test::read_text(std::string(TESSALINE_SOURCE_DIR) +
                              "/tests/trees/corpus/model_load/complex_property_shared_twice_24_deep.ifc");
    const uint32_t records = record_count(text);
    BOOST_TEST_REQUIRE(records > 40u);
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    const std::size_t nodes = all_property_nodes(model.tree);
    BOOST_TEST(nodes <= property_walk_nodes_bound_for(records) + 16);
    BOOST_TEST(nodes >= property_walk_nodes_bound_for(records) / 2);
    const std::vector<std::string> messages = model.left_out_messages();
    BOOST_TEST_REQUIRE(messages.size() == 1u);
    BOOST_TEST(messages[0].find("'Pset'") != std::string::npos, messages[0]);
}

// Sets of one wall, each holding its own complex property nested twice at every level: the walks
// of all of them share the file's one bound, where each set's walk had one of its own.
BOOST_AUTO_TEST_CASE(the_walks_of_all_sets_share_one_bound) {
    constexpr int depth = 16;
    constexpr int sets = 6;
    std::string more;
    for (int s = 0; s < sets; ++s) {
        const int base = 1000 * (s + 1);
        more += "#" + std::to_string(base) + "=IFCPROPERTYSINGLEVALUE('p',$,IFCLABEL('v'),$);\n";
        for (int level = 1; level <= depth; ++level)
            more += "#" + std::to_string(base + level) + "=IFCCOMPLEXPROPERTY('c" + std::to_string(level) +
                    "',$,'u',(" + record_refs(base + level - 1, 2) + "));\n";
        const std::string id = std::to_string(base);
        more += "#" + std::to_string(base + 900) + "=IFCPROPERTYSET('3" + std::string(21 - id.size(), 'C') +
                id + "',$,'Set " + std::to_string(s) + "',$,(#" + std::to_string(base + depth) + "));\n";
        more += "#" + std::to_string(base + 901) + "=IFCRELDEFINESBYPROPERTIES('4" +
                std::string(21 - id.size(), 'D') + id + "',$,$,$,(#8),#" + std::to_string(base + 900) +
                ");\n";
    }
    std::string text = nested_model(Nest_Kind::complex, 2, 2);
    text.insert(text.rfind("ENDSEC;"), more);
    const uint32_t records = record_count(text);
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    // Each set alone would show 2^17 rows; all of them, the small set included, what the file allows.
    BOOST_TEST(property_nodes(*wall) <= property_walk_nodes_bound_for(records) + 16);
    BOOST_TEST(property_nodes(*wall) >= property_walk_nodes_bound_for(records) / 2);
    BOOST_TEST_REQUIRE(model.left_out_messages().size() == 1u);
}

// Walls that each place a map of fewer items than one object may place, sharing one shape: those
// past what all objects together may place, in their order, are left out and named.
BOOST_AUTO_TEST_CASE(objects_past_what_all_may_place_together_are_left_out) {
    constexpr int depth = 15; // 2 + 4 + ... + 2^15 placed items each
    constexpr uint64_t each = (uint64_t{2} << depth) - 2;
    static_assert(each <= max_placed_items);
    constexpr int walls = 40;
    std::string text = nested_model(Nest_Kind::mapped, 2, depth);
    std::string more;
    for (int k = 0; k < walls - 1; ++k) {
        const std::string id = std::to_string(5000 + k);
        more += "#" + id + "=IFCWALL('1" + std::string(21 - id.size(), 'A') + id + "',$,'Wall " + id +
                "',$,$,#6,#9,$,$);\n#" + std::to_string(6000 + k) + "=IFCRELCONTAINEDINSPATIALSTRUCTURE('2" +
                std::string(21 - id.size(), 'B') + id + "',$,$,$,(#" + id + "),#5);\n";
    }
    text.insert(text.rfind("ENDSEC;"), more);
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    int kept = 0, left_out = 0;
    uint64_t placed_in_all = 0;
    for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (p == nullptr || p->Representation == nullptr) continue;
        std::vector<Mapped_Mesh> placed;
        p->collect_mapped_meshes(placed);
        placed_in_all += placed.size();
        if (p->placements_left_out())
            ++left_out;
        else
            ++kept;
    }
    BOOST_TEST(kept == static_cast<int>(max_model_placed_items / each));
    BOOST_TEST(left_out == walls - kept);
    BOOST_TEST(placed_in_all <= max_model_placed_items);
    BOOST_TEST(model.report.geometry.left_out.size() == static_cast<std::size_t>(walls - kept));
    BOOST_TEST(model.left_out_messages().size() == 1u);
}

// A map of curves placed at every place of the map above it: each placed curve is a record of the
// view at its place, which no triangle counts. Past what one object may place without faces the
// wall is left out and named; below it every place is drawn.
struct Faceless_Case {
    int curves; // polylines of the map at the bottom, placed 2^15 times
    bool left_out;
};
std::ostream& operator<<(std::ostream& os, const Faceless_Case& c) {
    return os << c.curves << " curves";
}
const Faceless_Case faceless_cases[] = {{64, true}, {8, false}};

BOOST_DATA_TEST_CASE(maps_of_curves_are_held_to_the_items_without_faces_one_object_may_place,
                     bdata::make(faceless_cases), c) {
    constexpr int depth = 15;
    constexpr uint64_t places = uint64_t{1} << depth; // of the map at the bottom
    static_assert(2 * places - 2 <= max_placed_items);
    std::string curves = "#90=IFCCARTESIANPOINT((0.,0.,0.));\n#91=IFCCARTESIANPOINT((1.,0.,0.));\n";
    std::string listed;
    for (int k = 0; k < c.curves; ++k) {
        curves += "#" + std::to_string(5000 + k) + "=IFCPOLYLINE((#90,#91));\n";
        listed += (k > 0 ? ",#" : "#") + std::to_string(5000 + k);
    }
    std::string text = nested_model(Nest_Kind::mapped, 2, depth);
    const std::string solid_shape = "#14=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#13));\n";
    BOOST_TEST_REQUIRE(text.find(solid_shape) != std::string::npos);
    text.replace(text.find(solid_shape), solid_shape.size(),
                 curves + "#14=IFCSHAPEREPRESENTATION(#2,'Body','Curve3D',(" + listed + "));\n");
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(wall->placements_left_out() == c.left_out);
    wall->build_render_records();
    BOOST_TEST(wall->item_records.size() == (c.left_out ? 0u : places * static_cast<uint64_t>(c.curves)));
    const std::vector<std::string> messages = model.left_out_messages();
    if (!c.left_out) {
        BOOST_TEST(messages.empty());
        return;
    }
    BOOST_TEST_REQUIRE(messages.size() == 1u);
    BOOST_TEST(messages[0].find("'Nested wall'") != std::string::npos, messages[0]);
    BOOST_TEST(messages[0].find(std::to_string(places * static_cast<uint64_t>(c.curves)) +
                                " items without faces") != std::string::npos,
               messages[0]);
}

// The walks through mapped items ask the cancel as they go: a load of one product placing a map
// tens of thousands of times, on one worker, asks it at least once for every few hundred
// placements each walk makes; answered from half of those questions on, it ends cancelled.
BOOST_AUTO_TEST_CASE(the_walks_through_mapped_items_ask_the_cancel) {
    constexpr int depth = 15;
    constexpr uint64_t placements = (uint64_t{2} << depth) - 2;
    const std::string text = nested_model(Nest_Kind::mapped, 2, depth);
    uint64_t questions = 0;
    {
        Bytes_Load model;
        Model_Load_Options options;
        options.geometry.workers = 1;
        options.cancelled = [&questions] {
            ++questions;
            return false;
        };
        BOOST_TEST_REQUIRE(model.load(text, options) == model_load_ok);
        BOOST_TEST_REQUIRE(!model.wall()->placements_left_out());
    }
    BOOST_TEST_MESSAGE("questions: " << questions);
    // The placed copies' and the boxes' walks at least (the plan's walk counts by multiplying).
    BOOST_TEST(questions >= 2 * placements / OpenGL::tess_stop_check_polygons);
    Bytes_Load model;
    Model_Load_Options options;
    options.geometry.workers = 1;
    uint64_t asked = 0;
    options.cancelled = [&asked, questions] { return ++asked > questions / 2; };
    BOOST_TEST(model.load(text, options) == model_load_cancelled);
    BOOST_TEST(model.tree.first() == nullptr);
}

// A profile listing one large curve as many voids is counted before its points are gathered: the
// wall is not built, and named with the profile's bound.
BOOST_AUTO_TEST_CASE(a_profile_of_too_many_points_is_not_built) {
    // A curve of 2^15 x 4 points, in a file of the records such a curve may join.
    std::string text = with_records_for_points(nested_model(Nest_Kind::composite, 2, 15), 4u << 15);
    const std::size_t profile = text.find("=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,");
    BOOST_TEST_REQUIRE(profile != std::string::npos);
    const std::size_t curve_at = profile + std::string("=IFCARBITRARYCLOSEDPROFILEDEF(.AREA.,$,").size();
    const std::string curve = text.substr(curve_at, text.find(')', curve_at) - curve_at);
    // Some 98,000 points each once the repeated joints are dropped: twelve of them pass the bound.
    std::string voids;
    for (int k = 0; k < 12; ++k)
        voids += (k > 0 ? "," : "") + curve;
    text.replace(profile, text.find(';', profile) - profile,
                 "=IFCARBITRARYPROFILEDEFWITHVOIDS(.AREA.,$,#93,(" + voids + "))");
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(wall->solids.empty());
    const std::vector<std::string>& lines = model.report.geometry.left_out;
    BOOST_TEST_REQUIRE(lines.size() == 1u);
    BOOST_TEST(lines[0].find("A profile of more than " + std::to_string(max_profile_points)) != std::string::npos,
               lines[0]);
}

// A geometric set lists points, curves and surfaces: a set listed among them is left out, the
// curves beside it stay and are drawn.
BOOST_AUTO_TEST_CASE(a_set_listed_in_a_geometric_set_is_left_out) {
    std::string text = nested_model(Nest_Kind::geometric_set, 2, 3);
    const std::string top = "#102=IFCGEOMETRICCURVESET((#101,#101))";
    const std::size_t at = text.find(top);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    text.replace(at, top.size(), "#102=IFCGEOMETRICCURVESET((#93,#101,#93))");
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    Ifc_Geometric_Set* set = top_geometric_set(*wall);
    BOOST_TEST_REQUIRE(set != nullptr);
    BOOST_TEST_REQUIRE(set->Elements.count() == 2u);
    for (Ifc_Geometric_Representation_Item* element : set->Elements)
        BOOST_TEST(dynamic_cast<Ifc_Geometric_Set*>(element) == nullptr);
    BOOST_TEST(set->has_line_geometry());
    BOOST_TEST(model.report.geometry.left_out.empty());
}

namespace {

// A composite pattern whose extrusion is replaced by another sweep: a disk along the shared curve,
// a revolution of the profile it outlines, or that profile swept along another such curve, alone or
// as both sections of a sectioned spine, or lofted by a horizontal sectioned solid along a circle
// trimmed over 278 turns (IFC4X3).
enum class Sweep { disk, revolution, directrix, spine, sectioned };

const char* sweep_name(Sweep sweep) {
    switch (sweep) {
    case Sweep::disk:
        return "disk";
    case Sweep::revolution:
        return "revolution";
    case Sweep::directrix:
        return "directrix";
    case Sweep::spine:
        return "spine";
    case Sweep::sectioned:
        return "sectioned";
    }
    return "?";
}

std::string nested_curve_swept(Sweep sweep, int depth, int directrix_depth, int fan_out = 2) {
    std::string text = nested_model(Nest_Kind::composite, fan_out, depth);
    const int curve = 100 + 2 * depth - 1;
    const int profile = curve + 1;
    const std::string solid = "IFCEXTRUDEDAREASOLID(" + record_ref(profile) + ",$,#12,1.)";
    const std::size_t at = text.find(solid);
    if (at == std::string::npos) return text;
    std::string more;
    switch (sweep) {
    case Sweep::disk:
        text.replace(at, solid.size(), "IFCSWEPTDISKSOLID(" + record_ref(curve) + ",0.1,$,$,$)");
        break;
    case Sweep::sectioned: {
        // From the start to the end of the circle, 17,453 long: a station every sixteenth of a half
        // turn, 8,889 in all.
        text.replace(at, solid.size(),
                     "IFCSECTIONEDSOLIDHORIZONTAL(#5004,(" + record_refs(profile, 2) + "),(#5005,#5007))");
        const std::string schema = "FILE_SCHEMA(('IFC4'))";
        text.replace(text.find(schema), schema.size(), "FILE_SCHEMA(('IFC4X3_ADD2'))");
        more = "#5000=IFCCARTESIANPOINT((0.,0.));\n#5001=IFCAXIS2PLACEMENT2D(#5000,$);\n"
               "#5002=IFCCIRCLE(#5001,10.);\n"
               "#5004=IFCTRIMMEDCURVE(#5002,(IFCPARAMETERVALUE(0.)),(IFCPARAMETERVALUE(100000.)),.T.,"
               ".PARAMETER.);\n"
               "#5005=IFCAXIS2PLACEMENTLINEAR(#5006,$,$);\n"
               "#5006=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(0.),$,$,$,#5004);\n"
               "#5007=IFCAXIS2PLACEMENTLINEAR(#5008,$,$);\n"
               "#5008=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(17453.),$,$,$,#5004);\n";
        break;
    }
    case Sweep::revolution:
        text.replace(at, solid.size(), "IFCREVOLVEDAREASOLID(" + record_ref(profile) + ",$,#16,360.)");
        more = "#16=IFCAXIS1PLACEMENT(#17,#18);\n#17=IFCCARTESIANPOINT((-5.,0.,0.));\n#18=IFCDIRECTION((0.,1.,0.));\n";
        break;
    case Sweep::directrix:
    case Sweep::spine: {
        // Along a zigzag rising along z: a composite curve whose segments share the one below
        // twice at every level, 2^directrix_depth times three points (records from #5000 on).
        const int path = 5004 + 2 * directrix_depth - 1;
        if (sweep == Sweep::directrix) {
            text.replace(at, solid.size(),
                         "IFCFIXEDREFERENCESWEPTAREASOLID(" + record_ref(profile) + ",$," + record_ref(path) + ",$,$,#18)");
        } else {
            // The profile at both ends of the path.
            text.replace(at, solid.size(),
                         "IFCSECTIONEDSPINE(" + record_ref(path) + ",(" + record_refs(profile, 2) + "),(#4,#19))");
            more = "#19=IFCAXIS2PLACEMENT3D(#20,$,$);\n#20=IFCCARTESIANPOINT((0.,0.," +
                   std::to_string(2 << directrix_depth) + ".));\n";
        }
        more += "#5000=IFCCARTESIANPOINT((0.,0.,0.));\n#5001=IFCCARTESIANPOINT((1.,0.,1.));\n"
                "#5002=IFCCARTESIANPOINT((0.,0.,2.));\n#5003=IFCPOLYLINE((#5000,#5001,#5002));\n"
                "#18=IFCDIRECTION((0.,1.,0.));\n";
        int below = 5003;
        for (int level = 0, n = 5004; level < directrix_depth; ++level, n += 2) {
            more += record_ref(n) + "=IFCCOMPOSITECURVESEGMENT(.CONTINUOUS.,.T.," + record_ref(below) + ");\n";
            more += record_ref(n + 1) + "=IFCCOMPOSITECURVE((" + record_refs(n, 2) + "),.F.);\n";
            below = n + 1;
        }
        break;
    }
    }
    text.insert(text.rfind("ENDSEC;"), more);
    return text;
}

struct Sweep_Case {
    Sweep sweep;
    int depth;
    int directrix_depth;
    bool beyond;
};

std::ostream& operator<<(std::ostream& os, const Sweep_Case& c) {
    return os << sweep_name(c.sweep) << " over a curve of 2^" << c.depth << " segments"
              << (c.beyond ? ", beyond" : "");
}

// The shared curve of 2^15 segments of four points each joins 131,072 points, within a curve's
// and a profile's bound: a disk's ring of 36 points at each, or the profile at each of the 72 angle
// steps of a full turn, passes the faces of one swept solid; so does a profile of 2^8 segments
// (1,024 points) swept along 2^10 segments of three points, or as both sections of a spine of
// 2^11 such segments. A profile of 2^2 segments lofted at the 8,889 stations of a sectioned solid
// passes too (12 points); one of 2^7 segments (384 points) does not.
const std::vector<Sweep_Case> sweep_cases = {
    {Sweep::disk, 6, 0, false},       {Sweep::disk, 15, 0, true},      {Sweep::revolution, 4, 0, false},
    {Sweep::revolution, 15, 0, true}, {Sweep::directrix, 4, 3, false}, {Sweep::directrix, 8, 10, true},
    {Sweep::spine, 4, 3, false},      {Sweep::spine, 8, 11, true},     {Sweep::sectioned, 2, 0, false},
    {Sweep::sectioned, 7, 0, true},
};

} // namespace

// A sweep makes a face for every point of its section at every step along its path: within the
// bound of one swept solid's faces it is built, beyond it the wall is not built and is named with
// the bound, before any face is made.
BOOST_DATA_TEST_CASE(a_sweep_of_too_many_faces_is_not_built, bdata::make(sweep_cases), c) {
    Bytes_Load model;
    // In a file of the records its curves may join (a profile of four points a segment, a path of three).
    const std::size_t points = std::max(std::size_t{4} << c.depth, std::size_t{3} << c.directrix_depth);
    const std::string text =
        with_records_for_points(nested_curve_swept(c.sweep, c.depth, c.directrix_depth), points);
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    const std::vector<std::string>& lines = model.report.geometry.left_out;
    if (!c.beyond) {
        BOOST_TEST(product_mesh_count_sum(wall) > 0);
        BOOST_TEST(lines.empty());
        return;
    }
    BOOST_TEST(wall->solids.empty());
    BOOST_TEST_REQUIRE(lines.size() == 1u);
    BOOST_TEST(lines[0].find("'Nested wall' is not built") != std::string::npos, lines[0]);
    BOOST_TEST(lines[0].find(std::to_string(max_swept_faces) + " faces one swept solid may have") != std::string::npos,
               lines[0]);
    BOOST_TEST(model.left_out_messages().size() == 1u);
}

namespace {

struct Curve_Records_Case {
    Sweep sweep;
    int fan_out, depth, directrix_depth;
    std::size_t points; // that the curve joins
    bool padded;        // in a file of the records such a curve may join
};

std::ostream& operator<<(std::ostream& os, const Curve_Records_Case& c) {
    return os << sweep_name(c.sweep) << " along " << c.points << " points" << (c.padded ? ", padded" : "");
}

// A disk along seven segments sharing the curve below, four levels deep (9,604 points: 518,000
// triangles from a file of 2 KB; the corpus's shared_composite_disk_7_5 made 3.6 million), and a
// profile swept along two segments sharing the path below, thirteen levels deep (24,576 points:
// 393,000 triangles).
const std::vector<Curve_Records_Case> curve_records_cases = {
    {Sweep::disk, 7, 4, 0, 4 * 2401, false},
    {Sweep::disk, 7, 4, 0, 4 * 2401, true},
    {Sweep::directrix, 2, 2, 13, 3 << 13, false},
    {Sweep::directrix, 2, 2, 13, 3 << 13, true},
};

} // namespace

// A composite curve joins at most the points its file's records allow (curve_points_per_record a
// record): a small file whose curves share their segments is loaded at once, its wall not built and
// named with the bound, while the same curve in a file of enough records is built whole.
BOOST_DATA_TEST_CASE(a_curve_joins_what_its_file_records_allow, bdata::make(curve_records_cases), c) {
    std::string text = nested_curve_swept(c.sweep, c.depth, c.directrix_depth, c.fan_out);
    if (c.padded) text = with_records_for_points(text, c.points);
    const std::size_t bound = curve_points_bound_for(record_count(text));
    BOOST_TEST_REQUIRE(c.points > least_curve_points);
    BOOST_TEST_REQUIRE((bound >= c.points) == c.padded);
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    const std::vector<std::string>& lines = model.report.geometry.left_out;
    if (c.padded) {
        BOOST_TEST(lines.empty());
        BOOST_TEST(product_mesh_count_sum(wall) > 0);
        return;
    }
    BOOST_TEST(wall->solids.empty());
    BOOST_TEST(product_mesh_count_sum(wall) == 0);
    BOOST_TEST_REQUIRE(lines.size() == 1u);
    BOOST_TEST(lines[0].find("'Nested wall' is not built") != std::string::npos, lines[0]);
    BOOST_TEST(lines[0].find("more than " + std::to_string(bound) +
                             " points is more than one curve of a file") != std::string::npos,
               lines[0]);
    BOOST_TEST(model.left_out_messages().size() == 1u);
}

// A curve's points may lie in one record: a disk along a composite curve over an indexed poly curve
// of 6,000 listed points, in a file of some twenty records, is built whole (the records alone
// allow 4,096 points), and the curve's points are not joined again by the bound. With property
// sets on the wall, their rows are made beside the build at the next ids while the curve counts
// the listed points: the count waits for them to leave the tables (it walked the entity table as
// the rows grew it, and its bound was taken from ids the rows had already taken).
const std::vector<int> long_list_property_sets = {0, 120};

BOOST_DATA_TEST_CASE(a_curve_over_a_long_point_list_in_a_small_file_is_built_whole,
                     bdata::make(long_list_property_sets), property_sets) {
    std::string text = nested_curve_swept(Sweep::disk, 1, 0, 1);
    const std::string polyline = "#93=IFCPOLYLINE((#90,#91,#92,#90));\n";
    const std::size_t at = text.find(polyline);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    constexpr int points = 6000;
    std::string list = "#93=IFCINDEXEDPOLYCURVE(#94,$,.F.);\n#94=IFCCARTESIANPOINTLIST3D((";
    for (int i = 0; i < points; ++i)
        list += (i > 0 ? "," : "") + std::string("(") + std::to_string(i * 0.01) + "," +
                std::to_string(std::sin(i * 0.01)) + ",0.)";
    list += "),$);\n";
    text.replace(at, polyline.size(), list);
    std::string sets;
    for (int k = 0; k < property_sets; ++k) {
        const int n = 200 + 4 * k;
        sets += record_ref(n) + "=IFCPROPERTYSINGLEVALUE('a" + std::to_string(k) + "',$,IFCLABEL('v'),$);\n";
        sets += record_ref(n + 1) + "=IFCPROPERTYSINGLEVALUE('b" + std::to_string(k) + "',$,IFCREAL(" +
                std::to_string(k) + ".),$);\n";
        sets += record_ref(n + 2) + "=IFCPROPERTYSET('2aG1gZj7PD2PztLOx2$I" + std::to_string(100 + k) +
                "',$,'Pset_" + std::to_string(k) + "',$,(" + record_refs(n, 2) + "));\n";
        sets += record_ref(n + 3) + "=IFCRELDEFINESBYPROPERTIES('1$EkFElNT8TB_VUVG1F" + std::to_string(100 + k) +
                "',$,$,$,(#8)," + record_ref(n + 2) + ");\n";
    }
    text.insert(text.rfind("ENDSEC;"), sets);
    // The bound is that of the highest id (#679 with the sets).
    BOOST_TEST_REQUIRE(curve_points_bound_for(680) < static_cast<std::size_t>(points));
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(model.report.geometry.left_out.empty());
    BOOST_TEST(product_mesh_count_sum(wall) > 0);
    BOOST_TEST(model.left_out_messages().empty());
}

// A build that runs out of memory fails the load with a message; the program goes on.
BOOST_AUTO_TEST_CASE(a_build_out_of_memory_fails_the_load_with_a_message) {
    Bytes_Load model;
    Model_Load_Options options;
    options.geometry.items_built = [] { throw std::bad_alloc(); };
    int result = model_load_ok;
    BOOST_CHECK_NO_THROW(result = model.load(nested_model(Nest_Kind::mapped, 2, 3), options));
    BOOST_TEST(result == model_load_failed);
    BOOST_TEST(model.tree.first() == nullptr);
    bool shown = false;
    for (const Ui_Call& call : model.ui.calls())
        shown = shown || (call.kind == "show_warning" && call.number == message_invalid_file);
    BOOST_TEST(shown);
}

// A product whose mapped items nest deeper than the walks follow (64 maps; a cycle of maps is cut
// where its records are made, so a cycle of thousands becomes such a chain) is left out named for
// that: the count of its placed items is the counts' cap there, and the message named it ("its
// mapped items place 4611686018427387904 items"). A fan of maps too many to count keeps the
// message of its count.
BOOST_AUTO_TEST_CASE(mapped_items_nested_too_deep_are_named_for_it) {
    struct Row {
        const char* name;
        std::string text;
        bool endless;
    };
    const Row rows[] = {
        {"a chain of 100 maps", nested_model(Nest_Kind::mapped, 1, 100), true},
        {"a chain of 66 maps", nested_model(Nest_Kind::mapped, 1, 66), true},
        {"maps of seven of the next, 40 deep", nested_model(Nest_Kind::mapped, 7, 40), false},
    };
    for (const Row& row : rows) {
        BOOST_TEST_CONTEXT(row.name) {
            Bytes_Load model;
            BOOST_TEST_REQUIRE(model.load(row.text) == model_load_ok);
            Ifc_Product* wall = model.wall();
            BOOST_TEST_REQUIRE(wall != nullptr);
            BOOST_TEST(wall->placements_left_out());
            const std::vector<std::string>& lines = model.report.geometry.left_out;
            BOOST_TEST_REQUIRE(lines.size() == 1u);
            BOOST_TEST(lines[0].find("'Nested wall'") != std::string::npos, lines[0]);
            const bool named_endless =
                lines[0].find("its mapped items map themselves again, or nest more than 64 deep.") !=
                std::string::npos;
            BOOST_TEST(named_endless == row.endless, lines[0]);
            BOOST_TEST((lines[0].find("4611686018427387904") != std::string::npos) == !row.endless, lines[0]);
        }
    }
}

// A list value of many values, a table value of many pairs and a list of three, each alone in a
// set of the wall: the value rows are charged to the file's bound as the other property nodes are
// (a list of a million values made a million rows), the last row under "Values" counting those
// left out, "(+N)"; the short list shows every value and no such row.
struct Value_Rows_Case {
    const char* kind;
    int values;
    bool all_shown;
};

std::ostream& operator<<(std::ostream& os, const Value_Rows_Case& c) {
    return os << c.kind << " of " << c.values;
}

const Value_Rows_Case value_rows_cases[] = {
    {"list", 100000, false},
    {"table", 100000, false},
    {"list", 3, true},
};

BOOST_DATA_TEST_CASE(value_rows_of_lists_and_tables_are_charged_to_the_bound, bdata::make(value_rows_cases), c) {
    std::string values;
    for (int i = 0; i < c.values; ++i)
        values += (i > 0 ? ",IFCINTEGER(" : "IFCINTEGER(") + std::to_string(i) + ")";
    const std::string kind = c.kind;
    std::string more = kind == "list" ? "#500=IFCPROPERTYLISTVALUE('L',$,(" + values + "),$);\n"
                                      : "#500=IFCPROPERTYTABLEVALUE('T',$,(" + values + "),(" + values + "),$,$,$,$);\n";
    more += "#501=IFCPROPERTYSET('3CCCCCCCCCCCCCCCCCC500',$,'Values set',$,(#500));\n"
            "#502=IFCRELDEFINESBYPROPERTIES('4DDDDDDDDDDDDDDDDDD500',$,$,$,(#8),#501);\n";
    std::string text = nested_model(Nest_Kind::complex, 1, 1);
    text.insert(text.rfind("ENDSEC;"), more);
    const uint32_t records = record_count(text);
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    Ifc_Product* wall = model.wall();
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(property_nodes(*wall) <= property_walk_nodes_bound_for(records) + 16);
    // The value's node, its "Values" row, and that row's rows.
    const Smp_Node* root = wall->property_node;
    BOOST_TEST_REQUIRE(root != nullptr);
    const Ifc_Tree_Node* value_node = nullptr;
    for (const Smp_Node* n = root->next(); n != nullptr && n->depth() > root->depth(); n = n->next()) {
        const Ifc_Node* entity = static_cast<const Ifc_Tree_Node*>(n)->entity;
        if (entity != nullptr && (dynamic_cast<const Ifc_Property_List_Value*>(entity) != nullptr ||
                                  dynamic_cast<const Ifc_Property_Table_Value*>(entity) != nullptr)) {
            value_node = static_cast<const Ifc_Tree_Node*>(n);
            break;
        }
    }
    BOOST_TEST_REQUIRE(value_node != nullptr);
    const auto* values_row = static_cast<const Ifc_Tree_Node*>(value_node->first_child());
    BOOST_TEST_REQUIRE(values_row != nullptr);
    const int rows = values_row->child_count();
    const auto* last = static_cast<const Ifc_Tree_Node*>(values_row->last_child());
    BOOST_TEST_REQUIRE(last != nullptr);
    UnicodeString last_text;
    last->entity->get_display_text(last_text);
    if (c.all_shown) {
        BOOST_TEST(rows == c.values);
        BOOST_TEST(last_text.to_utf8() == std::to_string(c.values - 1));
    } else {
        BOOST_TEST(rows > 16);
        BOOST_TEST(last_text.to_utf8() == "(+" + std::to_string(c.values - (rows - 1)) + ")");
    }
}

// Products placed along a curve segment on a sine spiral, whose points take about 4,100 steps of
// integration each, more of them than the file's budget of steps allows: those whose placement's
// point or tangent the budget had no room for stood where the point was not made, and no message
// named them. Each is now left out and named with the budget's reason; the others are kept.
BOOST_AUTO_TEST_CASE(products_placed_along_a_curve_past_the_budget_of_steps_are_named) {
    constexpr int products = 3000;
    std::string text = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
                       "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('IFC4X3_ADD2'));\nENDSEC;\nDATA;\n"
                       "#1=IFCPROJECT('0$WU4A9R19$vKWO$AdOnKA',$,'Project',$,$,$,$,(#2),$);\n"
                       "#2=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-5,#4,$);\n"
                       "#3=IFCCARTESIANPOINT((0.,0.,0.));\n#4=IFCAXIS2PLACEMENT3D(#3,$,$);\n"
                       "#5=IFCBUILDING('39t4Pu3nTC4ekXYRIHJB9W',$,'Building',$,$,#6,$,$,$,$,$,$);\n"
                       "#6=IFCLOCALPLACEMENT($,#4);\n"
                       "#7=IFCRELAGGREGATES('091a6ewbvCMQ2Vyiqspa7a',$,$,$,#1,(#5));\n"
                       "#11=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,1.);\n#12=IFCDIRECTION((0.,0.,1.));\n"
                       "#13=IFCEXTRUDEDAREASOLID(#11,$,#12,1.);\n"
                       "#14=IFCSHAPEREPRESENTATION(#2,'Body','SweptSolid',(#13));\n"
                       "#9=IFCPRODUCTDEFINITIONSHAPE($,$,(#14));\n"
                       "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCDIRECTION((1.,0.));\n"
                       "#22=IFCAXIS2PLACEMENT2D(#20,#21);\n#23=IFCSINESPIRAL(#22,1.E-6,$,$);\n"
                       "#24=IFCCURVESEGMENT(.CONTINUOUS.,#22,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(50.),#23);\n"
                       "#25=IFCCOMPOSITECURVE((#24),.F.);\n";
    std::string contained;
    for (int i = 0; i < products; ++i) {
        const int base = 1000 + 4 * i;
        const std::string id = std::to_string(i);
        text += "#" + std::to_string(base) + "=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(40.),$,$,$,#25);\n";
        text += "#" + std::to_string(base + 1) + "=IFCAXIS2PLACEMENTLINEAR(#" + std::to_string(base) + ",$,$);\n";
        text += "#" + std::to_string(base + 2) + "=IFCLINEARPLACEMENT(#6,#" + std::to_string(base + 1) + ",$);\n";
        text += "#" + std::to_string(base + 3) + "=IFCBUILDINGELEMENTPROXY('1" + std::string(21 - id.size(), 'P') +
                id + "',$,'P" + id + "',$,$,#" + std::to_string(base + 2) + ",#9,$,$);\n";
        contained += (i > 0 ? ",#" : "#") + std::to_string(base + 3);
    }
    text += "#10=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Sa3dTJGn0H8TQIGiuGQd5',$,$,$,(" + contained + "),#5);\n";
    text += model_tail;
    Bytes_Load model;
    BOOST_TEST_REQUIRE(model.load(text) == model_load_ok);
    const std::vector<std::string>& lines = model.report.geometry.left_out;
    BOOST_TEST(!lines.empty());
    BOOST_TEST(lines.size() < static_cast<std::size_t>(products));
    for (const std::string& line : lines) {
        BOOST_TEST(line.find("IfcBuildingElementProxy 'P") != std::string::npos, line);
        BOOST_TEST(line.find("steps of integration") != std::string::npos, line);
    }
    BOOST_TEST(model.left_out_messages().size() == 1u);
}

BOOST_AUTO_TEST_SUITE_END()
