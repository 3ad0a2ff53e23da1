// Loading model files end to end: spatial tree, property sets, meshes and edges, failures
// and cancels that leave no model behind, and the relations dump's name.
#include "trees/geometry_build.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_merge.h"
#include "trees/spatial_tree_build.h"
#include "trees_test_support.h"

#include "core/ui_services.h"
#include "geometry/solid.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"
#include "step/ifc_progress_bar.h"
#include "step/spare_blocks.h"
#include "step/step_record_table.h"

#include "core/hashes.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using trees_test::read_text;
using trees_test::sample;

namespace bdata = boost::unit_test::data;

namespace {

struct Loaded_Model {
    Loaded_Model() : scope(ui) {}
    int load(const std::string& path, Model_Load_Options options = {}) {
        file.path = UnicodeString::from_utf8(path);
        return load_model(tree, file, options, &report);
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree tree;
    Ifc_File file;
    Model_Load_Report report;
};

std::string repository_file(const char* relative) {
    return std::string(TESSALINE_SOURCE_DIR) + "/" + relative;
}
std::string name_of(const Ifc_Tree_Node* node) {
    const char16_t* name = node == nullptr ? nullptr : node->get_name();
    return name == nullptr ? "" : UnicodeString(name).to_utf8();
}

Ifc_Tree_Node* find_node(Ifc_Tree& tree, int16_t type_code) {
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next())
        if (auto* node = static_cast<Ifc_Tree_Node*>(n); node->type_code == type_code) return node;
    return nullptr;
}

double mesh_volume(Ifc_Product& product) {
    double total = 0;
    for (auto& solid : product.solids) {
        uint8_t doubtful = 0;
        total += solid->volume(doubtful);
    }
    return total;
}

// The user presses stop at the first progress step of the read.
class Stopping_Bar : public Wait_Bar {
public:
    void start(int, bool, int, const Message_Args&) override {}
    bool set_position(int, bool) override { return false; }
    bool set_position2(int, bool) override { return false; }
    void set_line_text(int, const UnicodeString&) override {}
    void finish() override {}
};
class Stopping_Ui_Services : public Recording_Ui_Services {
public:
    std::unique_ptr<Wait_Bar> create_wait_bar() override { return std::make_unique<Stopping_Bar>(); }
};

// The small building with an opening 1 m wide and 2 m high through the wall, and an
// assembly of the wall whose own opening also reaches the wall.
std::string building_with_openings() {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    const std::string extra =
        "#120=IFCCARTESIANPOINT((0.,0.,-100.));\n"
        "#121=IFCAXIS2PLACEMENT3D(#120,$,$);\n"
        "#122=IFCLOCALPLACEMENT(#69,#121);\n"
        "#123=IFCRECTANGLEPROFILEDEF(.AREA.,'Opening',#62,1000.,400.);\n"
        "#124=IFCEXTRUDEDAREASOLID(#123,#23,#21,2100.);\n"
        "#125=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#124));\n"
        "#126=IFCPRODUCTDEFINITIONSHAPE($,$,(#125));\n"
        "#127=IFCOPENINGELEMENT('2Xj8ZrZ0nB8fKq2b8d0020',#5,'Door hole',$,$,#122,#126,$,.OPENING.);\n"
        "#128=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0021',#5,$,$,#70,#127);\n";
    const std::size_t end = text.rfind("ENDSEC;");
    text.insert(end, extra);
    return text;
}

// The wall also belongs to an assembly whose own opening reaches into it: two workers may
// reach the wall, one through each opening.
std::string building_with_assembly_opening() {
    std::string text = building_with_openings();
    const std::string extra =
        "#130=IFCELEMENTASSEMBLY('2Xj8ZrZ0nB8fKq2b8d0030',#5,'Assembly',$,$,#44,$,$,.NOTDEFINED.,.NOTDEFINED."
        ");\n"
        "#131=IFCRELAGGREGATES('2Xj8ZrZ0nB8fKq2b8d0031',#5,$,$,#130,(#70));\n"
        "#132=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0032',#5,$,$,(#130),#45);\n"
        "#133=IFCCARTESIANPOINT((1750.,0.,-100.));\n"
        "#134=IFCAXIS2PLACEMENT3D(#133,$,$);\n"
        "#135=IFCLOCALPLACEMENT(#69,#134);\n"
        "#136=IFCRECTANGLEPROFILEDEF(.AREA.,'Opening 2',#62,500.,400.);\n"
        "#137=IFCEXTRUDEDAREASOLID(#136,#23,#21,2100.);\n"
        "#138=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#137));\n"
        "#139=IFCPRODUCTDEFINITIONSHAPE($,$,(#138));\n"
        "#140=IFCOPENINGELEMENT('2Xj8ZrZ0nB8fKq2b8d0033',#5,'Assembly hole',$,$,#135,#139,$,.OPENING.);\n"
        "#141=IFCRELVOIDSELEMENT('2Xj8ZrZ0nB8fKq2b8d0034',#5,$,$,#130,#140);\n";
    const std::size_t end = text.rfind("ENDSEC;");
    text.insert(end, extra);
    return text;
}

// The wall's extrusion styled red; the concrete of wall and slab blue through its styled
// representation.
std::string building_with_colours() {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    const std::string extra = "#150=IFCCOLOURRGB($,1.,0.,0.);\n"
                              "#151=IFCSURFACESTYLESHADING(#150,$);\n"
                              "#152=IFCSURFACESTYLE($,.BOTH.,(#151));\n"
                              "#153=IFCSTYLEDITEM(#64,(#152),$);\n"
                              "#160=IFCCOLOURRGB($,0.,0.,1.);\n"
                              "#161=IFCSURFACESTYLESHADING(#160,0.5);\n"
                              "#162=IFCSURFACESTYLE($,.BOTH.,(#161));\n"
                              "#163=IFCSTYLEDITEM($,(#162),$);\n"
                              "#164=IFCSTYLEDREPRESENTATION(#24,$,$,(#163));\n"
                              "#165=IFCMATERIALDEFINITIONREPRESENTATION($,$,(#164),#110);\n";
    text.insert(text.rfind("ENDSEC;"), extra);
    return text;
}

struct Dump_Row {
    const char* folder;
    const char* name;
    const char* path;
};
std::ostream& operator<<(std::ostream& os, const Dump_Row& row) {
    return os << row.folder << " + " << row.name << " -> " << row.path;
}
const Dump_Row dump_rows[] = {
    {"/cache", "/models/house.ifc", "/cache/house.rel"},
    {"/cache/", "C:\\models\\house.ifczip", "/cache/house.rel"},
    {"/cache", "noext", "/cache/noext.rel"},
    {"/cache", "/models/..", ""},
    {"/cache", "/models/.", ""},
    {"/cache", "/models/", ""},
    {"/cache", "..\\..\\etc\\passwd", "/cache/passwd.rel"},
    {"", "/models/house.ifc", ""},
};

struct Sample_Row {
    const char* path;
    uint32_t min_products;
};
std::ostream& operator<<(std::ostream& os, const Sample_Row& row) {
    return os << row.path;
}
const Sample_Row sample_rows[] = {
    {"opensourceBIM-TestFiles/compare_by_name_rev_1.ifc", 1},
    {"xBimTeam-XbimEssentials/SampleHouse4.ifc", 10},
    {"buildingSMART-IFC4.3.x-sample-models/slab-openings.ifc", 1},
};

} // namespace

BOOST_AUTO_TEST_SUITE(model_file_loading)

BOOST_AUTO_TEST_CASE(small_building_loads_with_its_tree_properties_and_meshes) {
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load(repository_file("samples/small_building.ifc")) == model_load_ok);
    auto* project = static_cast<Ifc_Tree_Node*>(model.tree.first());
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(project->type_code == IfcProject);
    Ifc_Tree_Node* site = find_node(model.tree, IfcSite);
    Ifc_Tree_Node* building = find_node(model.tree, IfcBuilding);
    Ifc_Tree_Node* storey = find_node(model.tree, IfcBuildingStorey);
    BOOST_TEST_REQUIRE(site != nullptr);
    BOOST_TEST_REQUIRE(building != nullptr);
    BOOST_TEST_REQUIRE(storey != nullptr);
    BOOST_TEST(site->parent() == project);
    BOOST_TEST(building->parent() == site);
    BOOST_TEST(storey->parent() == building);

    Ifc_Tree_Node* wall = find_node(model.tree, IfcWall);
    Ifc_Tree_Node* slab = find_node(model.tree, IfcSlab);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(slab != nullptr);
    BOOST_TEST(wall->find_ancestor_of_type(IfcBuildingStorey) == storey);
    BOOST_TEST(slab->find_ancestor_of_type(IfcBuildingStorey) == storey);
    BOOST_TEST(name_of(wall) == "Wall A");

    Ifc_Tree_Node* properties = wall->entity->get_tree_node();
    BOOST_TEST_REQUIRE(properties != nullptr);
    Ifc_Tree_Node* pset = nullptr;
    for (Smp_Node* c = properties->first_child(); c != nullptr; c = c->next_sibling())
        if (name_of(static_cast<Ifc_Tree_Node*>(c)) == "Pset_WallCommon")
            pset = static_cast<Ifc_Tree_Node*>(c);
    BOOST_TEST_REQUIRE(pset != nullptr);
    BOOST_TEST(pset->child_count() == 2);

    Ifc_Product* wall_product = wall->get_product();
    BOOST_TEST_REQUIRE(wall_product != nullptr);
    BOOST_TEST(!wall_product->solids.empty());
    // 5 m x 0.2 m x 3 m under the millimetre unit.
    BOOST_TEST(mesh_volume(*wall_product) == 3.0, boost::test_tools::tolerance(1e-6));
    BOOST_TEST(model.report.geometry.products == 5u);
    BOOST_TEST(model.report.geometry.with_geometry == 2u);
    BOOST_TEST(!model_is_being_built());
}

// A representation's identifier is the file's text in the model's pool, one copy for every
// representation that names it (through the memo of the reader's texts while the entities are
// made); an empty or unset identifier is none.
BOOST_AUTO_TEST_CASE(representation_identifiers_are_pooled_once_and_empty_ones_are_none) {
    Loaded_Model model;
    const std::string text = trees_test::small_building_with(
        "#200=IFCSHAPEREPRESENTATION(#25,'Axis','Curve2D',());\n"
        "#201=IFCSHAPEREPRESENTATION(#25,'','SweptSolid',(#64));\n"
        "#202=IFCSHAPEREPRESENTATION(#25,$,'SweptSolid',(#83));\n"
        "#203=IFCSHAPEREPRESENTATION(#25,'Body','Brep',());\n"
        "#204=IFCSHAPEREPRESENTATION(#25,'K\\X2\\00F6\\X0\\rper','Brep',());\n"
        "#205=IFCPRODUCTDEFINITIONSHAPE($,$,(#200,#201,#202,#203,#204));\n"
        "#206=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8d0100',#5,'Proxy',$,$,#69,#205,$,$);\n"
        "#207=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8d0101',#5,$,$,(#206),#45);\n");
    model.file.path = u"identifiers.ifc";
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    const auto shapes_of = [&](int16_t type_code) {
        Ifc_Tree_Node* node = find_node(model.tree, type_code);
        BOOST_TEST_REQUIRE(node != nullptr);
        BOOST_TEST_REQUIRE(node->get_product() != nullptr);
        BOOST_TEST_REQUIRE(node->get_product()->Representation != nullptr);
        return node->get_product()->Representation;
    };
    Ifc_Product_Representation* proxy = shapes_of(IfcBuildingElementProxy);
    BOOST_TEST_REQUIRE(proxy->shapes.count() == 4u);
    BOOST_TEST_REQUIRE(proxy->axes.count() == 1u);
    const char16_t* body = shapes_of(IfcWall)->shapes[0]->RepresentationIdentifier;
    BOOST_TEST_REQUIRE((body != nullptr));
    BOOST_TEST(UnicodeString(body) == UnicodeString(u"Body"));
    BOOST_TEST((shapes_of(IfcSlab)->shapes[0]->RepresentationIdentifier == body));
    BOOST_TEST((proxy->shapes[2]->RepresentationIdentifier == body));
    BOOST_TEST(UnicodeString(proxy->axes[0]->RepresentationIdentifier) == UnicodeString(u"Axis"));
    BOOST_TEST((proxy->shapes[0]->RepresentationIdentifier == nullptr));
    BOOST_TEST((proxy->shapes[1]->RepresentationIdentifier == nullptr));
    BOOST_TEST(UnicodeString(proxy->shapes[3]->RepresentationIdentifier) == UnicodeString(u"K\u00f6rper"));
}

// What the reader leaves and the model's objects do not take goes back to the system when the
// load ends, and a closed model's blocks likewise beyond the few the next model's start takes.
BOOST_AUTO_TEST_CASE(a_load_and_a_close_keep_only_a_few_spare_blocks) {
    {
        Loaded_Model model;
        BOOST_TEST_REQUIRE(model.load(sample("xBimTeam-XbimEssentials/SampleHouse4.ifc")) == model_load_ok);
        BOOST_TEST(spare_block_count() <= 4u);
        BOOST_TEST(model.report.geometry.products == 75u);
    }
    BOOST_TEST(spare_block_count() <= 4u);
}

// The call just before the records are freed comes once a load that reads its records, with
// the records still held and the tree made, before any mesh; a load that fails to read makes
// none. Meant for measures of the read's height (bench/load_model --hills 1).
namespace {
struct Records_Freed_Case {
    const char* name;
    std::string path;
    bool build_meshes;
    int result;
    int calls;
};
std::ostream& operator<<(std::ostream& out, const Records_Freed_Case& c) { return out << c.name; }
const Records_Freed_Case records_freed_cases[] = {
    {"with_meshes", repository_file("samples/small_building.ifc"), true, model_load_ok, 1},
    {"without_meshes", repository_file("samples/small_building.ifc"), false, model_load_ok, 1},
    {"missing_file", repository_file("samples/no_such_model.ifc"), true, model_load_failed, 0},
};
} // namespace

BOOST_DATA_TEST_CASE(the_call_before_the_records_are_freed_sees_them_held_and_the_tree_made,
                     bdata::make(records_freed_cases), c) {
    Loaded_Model model;
    Model_Load_Options options;
    options.build_meshes = c.build_meshes;
    int calls = 0;
    std::uint32_t records_then = 0;
    bool tree_then = false, meshes_then = false;
    options.before_records_freed = [&] {
        ++calls;
        records_then = step_record_table != nullptr ? step_record_table->count() : 0;
        tree_then = model.tree.first() != nullptr;
        for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product(); p != nullptr)
                meshes_then = meshes_then || !p->solids.empty() || !p->mapped_meshes.empty();
    };
    BOOST_TEST(model.load(c.path, options) == c.result);
    BOOST_TEST(calls == c.calls);
    if (c.calls == 0) return;
    BOOST_TEST(records_then > 0u);
    BOOST_TEST(tree_then);
    BOOST_TEST(!meshes_then);
    // Freed once the call returned: the load holds no record afterwards.
    BOOST_TEST((step_record_table == nullptr || step_record_table->count() == 0u));
    const Ifc_Tree_Node* wall = find_node(model.tree, IfcWall);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST(wall->get_product()->solids.empty() == !c.build_meshes);
}

// The calls at each stage's end come in the load's order, each once, on the loading thread; a load
// without meshes ends with the records' release, one that fails to read makes none. Meant for
// measures of where a load's memory grows (bench/load_model --stage-memory 1).
namespace {
struct Stage_Ended_Case {
    const char* name;
    std::string path;
    bool build_meshes;
    bool beside;
    std::vector<std::string> stages;
};
std::ostream& operator<<(std::ostream& out, const Stage_Ended_Case& c) {
    return out << c.name;
}
const std::vector<std::string> read_stages = {"read", "entities", "spatial_tree", "records_freed"};
std::vector<std::string> with_build(std::vector<std::string> stages) {
    for (const char* stage :
         {"items", "item_edges", "copies", "cuts", "product_edges", "properties", "location_rows"})
        stages.emplace_back(stage);
    return stages;
}
const Stage_Ended_Case stage_ended_cases[] = {
    {"with_meshes", repository_file("samples/small_building.ifc"), true, true, with_build(read_stages)},
    {"properties_after_the_build", repository_file("samples/small_building.ifc"), true, false,
     with_build(read_stages)},
    {"without_meshes", repository_file("samples/small_building.ifc"), false, true, read_stages},
    {"missing_file", repository_file("samples/no_such_model.ifc"), true, true, {}},
};
} // namespace

BOOST_DATA_TEST_CASE(the_calls_at_each_stages_end_come_in_the_loads_order_on_the_loading_thread,
                     bdata::make(stage_ended_cases), c) {
    Loaded_Model model;
    Model_Load_Options options;
    options.build_meshes = c.build_meshes;
    options.properties_beside_geometry = c.beside;
    std::vector<std::string> stages;
    const std::thread::id loading = std::this_thread::get_id();
    int elsewhere = 0;
    // Whether some product held a placed mesh when the records were freed, and when the copies ended.
    int meshes_at_release = -1, meshes_after_copies = -1;
    const auto some_mesh = [&model] {
        for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
                p != nullptr && !p->solids.empty())
                return 1;
        return 0;
    };
    options.stage_ended = [&](const char* stage) {
        if (std::this_thread::get_id() != loading) ++elsewhere;
        if (std::string(stage) == "records_freed") meshes_at_release = some_mesh();
        if (std::string(stage) == "copies") meshes_after_copies = some_mesh();
        stages.emplace_back(stage);
    };
    model.load(c.path, options);
    BOOST_TEST(stages == c.stages, boost::test_tools::per_element());
    BOOST_TEST(elsewhere == 0);
    if (c.stages.empty()) return;
    BOOST_TEST(meshes_at_release == 0);
    BOOST_TEST(meshes_after_copies == (c.build_meshes ? 1 : -1));
}

// A stage the build does not reach makes no call: a stop during the items' build ends the calls
// with the records' release.
BOOST_AUTO_TEST_CASE(a_stopped_build_makes_no_call_for_the_stages_it_did_not_end) {
    Loaded_Model model;
    Model_Load_Options options;
    std::vector<std::string> stages;
    options.stage_ended = [&](const char* stage) { stages.emplace_back(stage); };
    options.geometry.cancelled = [] { return true; };
    model.load(repository_file("samples/small_building.ifc"), options);
    BOOST_TEST(stages == read_stages, boost::test_tools::per_element());
}

// The report times every stage the load ran, one after the other within the load's own time.
BOOST_AUTO_TEST_CASE(the_report_times_each_stage_of_the_load) {
    Loaded_Model model;
    const auto start = std::chrono::steady_clock::now();
    BOOST_TEST_REQUIRE(model.load(repository_file("samples/small_building.ifc")) == model_load_ok);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Model_Load_Stage_Times& s = model.report.stages;
    const Model_Load_Stage* stages[] = {&s.read,     &s.entities,       &s.spatial_tree, &s.parents,
                                        &s.geometry, &s.duplicate_sets, &s.properties,   &s.location_rows};
    double sum = 0;
    for (const Model_Load_Stage* stage : stages) {
        BOOST_TEST(stage->seconds > 0.0);
        BOOST_TEST(stage->thread_cpu_seconds >= 0.0);
        sum += stage->seconds;
    }
    if (model.report.properties_beside_geometry) {
        // The property stages ran on their own thread from the start of the geometry build to the
        // loading thread's wait for them: the loading thread's stages follow one another.
        const double beside = s.duplicate_sets.seconds + s.properties.seconds;
        BOOST_TEST(beside <= s.geometry.seconds + s.properties_wait.seconds);
        sum += s.properties_wait.seconds - beside;
    }
    BOOST_TEST(sum <= wall);
    // A load without meshes stops after the products' parents: the later stages are not timed.
    Loaded_Model bare;
    Model_Load_Options options;
    options.build_meshes = false;
    BOOST_TEST_REQUIRE(bare.load(repository_file("samples/small_building.ifc"), options) == model_load_ok);
    BOOST_TEST(bare.report.stages.spatial_tree.seconds > 0.0);
    BOOST_TEST(bare.report.stages.geometry.seconds == 0.0);
    BOOST_TEST(bare.report.stages.location_rows.seconds == 0.0);
}

BOOST_AUTO_TEST_CASE(an_opening_is_cut_out_of_its_wall) {
    Loaded_Model model;
    const std::string text = building_with_openings();
    model.file.path = u"openings.ifc";
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Tree_Node* wall = find_node(model.tree, IfcWall);
    Ifc_Tree_Node* opening = find_node(model.tree, IfcOpeningElement);
    BOOST_TEST_REQUIRE(wall != nullptr);
    BOOST_TEST_REQUIRE(opening != nullptr);
    BOOST_TEST(opening->parent() == wall);
    // 3 m3 less 1 m x 0.2 m x 2 m.
    BOOST_TEST(mesh_volume(*wall->get_product()) == 2.6, boost::test_tools::tolerance(1e-6));
    for (auto& solid : wall->get_product()->solids)
        BOOST_TEST(!solid->edges.empty());
}

// The build looks for openings to cut only where the tree shows one: each of the three classes
// that cut their element is found, in a model whose every other node is no opening; a model
// without any keeps its wall whole.
struct Opening_Row {
    const char* record; // the opening's class, or empty for none
    int16_t code;
    double wall_volume;
};
std::ostream& operator<<(std::ostream& out, const Opening_Row& row) {
    return out << (row.record[0] != 0 ? row.record : "no opening");
}
const Opening_Row opening_rows[] = {
    {"IFCOPENINGELEMENT", IfcOpeningElement, 2.6},
    {"IFCOPENINGSTANDARDCASE", IfcOpeningStandardCase, 2.6},
    {"IFCVOIDINGFEATURE", IfcVoidingFeature, 2.6},
    {"", 0, 3.0},
};

BOOST_DATA_TEST_CASE(each_class_of_opening_is_cut_out_and_none_leaves_the_wall_whole,
                     boost::unit_test::data::make(opening_rows), row) {
    std::string text = building_with_openings();
    const std::size_t at = text.find("IFCOPENINGELEMENT(");
    BOOST_TEST_REQUIRE(at != std::string::npos);
    if (row.record[0] != 0) {
        text.replace(at, std::strlen("IFCOPENINGELEMENT"), row.record);
        // The voiding feature's kind: a cut-out.
        if (row.code == IfcVoidingFeature) text.replace(text.find(".OPENING.", at), 9, ".CUTOUT.");
    } else {
        // Neither the opening nor its void: the lines of #120 to #128 left out.
        text.erase(text.find("#120="), text.find("#128=") - text.find("#120="));
        text.erase(text.find("#128="), text.find('\n', text.find("#128=")) + 1 - text.find("#128="));
    }
    Loaded_Model model;
    model.file.path = u"openings.ifc";
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Tree_Node* wall = find_node(model.tree, IfcWall);
    BOOST_TEST_REQUIRE(wall != nullptr);
    if (row.code != 0) {
        Ifc_Tree_Node* opening = find_node(model.tree, row.code);
        BOOST_TEST_REQUIRE(opening != nullptr);
        BOOST_TEST(opening->parent() == wall);
        BOOST_TEST(opening->is_opening());
    }
    BOOST_TEST(mesh_volume(*wall->get_product()) == row.wall_volume, boost::test_tools::tolerance(1e-6));
}

BOOST_AUTO_TEST_CASE(a_wall_reached_by_two_workers_is_cut_by_both_openings_once_each) {
    const std::string text = building_with_assembly_opening();
    // One job cuts the wall by both openings in tree order, whichever worker takes it: the
    // faces come out the same in every run.
    std::vector<uint32_t> first_faces;
    for (int run = 0; run < 5; ++run) {
        Loaded_Model model;
        model.file.path = u"assembly.ifc";
        BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                           model_load_ok);
        Ifc_Tree_Node* wall = find_node(model.tree, IfcWall);
        BOOST_TEST_REQUIRE(wall != nullptr);
        // 3 m3 less 0.4 m3 and 0.2 m3.
        BOOST_TEST(mesh_volume(*wall->get_product()) == 2.4, boost::test_tools::tolerance(1e-6));
        // Placed in the storey and in the assembly, the wall stays in the assembly only.
        int wall_nodes = 0;
        for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
            wall_nodes += static_cast<Ifc_Tree_Node*>(n)->type_code == IfcWall;
        BOOST_TEST(wall_nodes == 1);
        BOOST_TEST(wall->find_ancestor_of_type(IfcElementAssembly) != nullptr);
        BOOST_TEST(wall->get_product()->tree_node == wall);
        std::vector<uint32_t> faces;
        for (auto& solid : wall->get_product()->solids)
            faces.push_back(solid->face_count);
        if (run == 0) first_faces = faces;
        BOOST_TEST(faces == first_faces, boost::test_tools::per_element());
    }
}

// The load fills every product's mesh box from the shared meshes' corners: the box must be the
// one the product computes over its faces, bit for bit.
BOOST_AUTO_TEST_CASE(mesh_boxes_filled_by_the_load_are_those_the_products_compute) {
    Loaded_Model model;
    BOOST_TEST_REQUIRE(
        model.load(sample("buildingSMART-IFC4.3.x-sample-models/mapped-shape-with-multiple-items.ifc")) ==
        model_load_ok);
    int mapped = 0;
    for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->tree_node != n) continue;
        std::vector<Mapped_Mesh> meshes;
        product->collect_mapped_meshes(meshes);
        mapped += static_cast<int>(meshes.size());
        const OpenGL::Vector3d min = product->mesh_min, max = product->mesh_max;
        product->compute_mesh_bounds();
        BOOST_TEST(std::memcmp(&min, &product->mesh_min, sizeof min) == 0,
                   "#" << product->tree_node->get_step_number());
        BOOST_TEST(std::memcmp(&max, &product->mesh_max, sizeof max) == 0,
                   "#" << product->tree_node->get_step_number());
    }
    BOOST_TEST(mapped > 1);
}

// A wall whose body also holds an axis line rising above it: the line widens the box the load
// fills just as it widens the box the product computes.
BOOST_AUTO_TEST_CASE(mesh_boxes_filled_by_the_load_take_the_line_items_in) {
    std::string text = read_text(repository_file("samples/small_building.ifc"));
    const std::string body = "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#64));";
    const std::size_t at = text.find(body);
    BOOST_TEST_REQUIRE(at != std::string::npos);
    text.replace(at, body.size(),
                 "#170=IFCCARTESIANPOINT((0.,0.,5000.));\n#171=IFCPOLYLINE((#20,#170));\n"
                 "#65=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(#64,#171));");
    Loaded_Model model;
    model.file.path = u"wall_with_axis.ifc";
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Product* wall = find_node(model.tree, IfcWall)->get_product();
    BOOST_TEST_REQUIRE(wall->solids.size() == 1u);
    OpenGL::Vector3d solid_min, solid_max;
    BOOST_TEST_REQUIRE(wall->solids[0]->get_bounds(solid_min, solid_max));
    const OpenGL::Vector3d min = wall->mesh_min, max = wall->mesh_max;
    BOOST_TEST(max.z > solid_max.z);
    wall->compute_mesh_bounds();
    BOOST_TEST(std::memcmp(&min, &wall->mesh_min, sizeof min) == 0);
    BOOST_TEST(std::memcmp(&max, &wall->mesh_max, sizeof max) == 0);
}

BOOST_AUTO_TEST_CASE(styled_items_win_over_material_colours) {
    Loaded_Model model;
    const std::string text = building_with_colours();
    model.file.path = u"colours.ifc";
    BOOST_TEST_REQUIRE(load_model(model.tree, model.file, {}, &model.report, text.data(), text.size()) ==
                       model_load_ok);
    Ifc_Product* wall = find_node(model.tree, IfcWall)->get_product();
    Ifc_Product* slab = find_node(model.tree, IfcSlab)->get_product();
    BOOST_TEST_REQUIRE(wall->solids.size() == 1u);
    BOOST_TEST_REQUIRE(slab->solids.size() == 1u);
    BOOST_TEST(int(wall->solids[0]->colour_set) == 1);
    BOOST_TEST((wall->solids[0]->colour == OpenGL::Color{255, 0, 0, 255}));
    BOOST_TEST((wall->solids[0]->second_colour == OpenGL::Color{127, 0, 0, 255}));
    BOOST_TEST((slab->solids[0]->colour == OpenGL::Color{0, 0, 255, 128}));
}

BOOST_AUTO_TEST_CASE(a_second_file_merges_with_ids_above_the_highest) {
    // Small files keep the sanitizer build quick; the federated pair of large
    // models is loaded by the benchmark.
    Loaded_Model model;
    BOOST_TEST_REQUIRE(model.load(sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc")) ==
                       model_load_ok);
    const uint32_t highest = model.tree.highest_id();
    const uint32_t first_products = model.report.geometry.products;
    {
        Ifc_Tree second;
        Ifc_File file;
        file.path = UnicodeString::from_utf8(
            sample("buildingsmart-community-Sample-Test-Files/ROOT-kalkzandsteen.ifczip"));
        Model_Load_Options options;
        options.is_model = false;
        Model_Load_Report report;
        BOOST_TEST_REQUIRE(load_model(second, file, options, &report) == model_load_ok);
        merge_model_tree(model.tree, second);
        BOOST_TEST((second.first() == nullptr));
        BOOST_TEST(report.geometry.products + first_products > first_products);
    }
    auto* first_root = static_cast<Ifc_Tree_Node*>(model.tree.first());
    auto* second_root = static_cast<Ifc_Tree_Node*>(model.tree.last_root());
    BOOST_TEST_REQUIRE(second_root != first_root);
    BOOST_TEST(second_root->type_code == IfcProject);
    const auto* project = dynamic_cast<Ifc_Project*>(second_root->entity);
    BOOST_TEST_REQUIRE(project != nullptr);
    BOOST_TEST(project->first_id == int32_t(highest + 1));
    uint32_t moved = 0;
    const Smp_Node* end = second_root->last_descendant();
    for (Smp_Node* n = second_root;; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (node->entity != nullptr) {
            ++moved;
            BOOST_TEST(node->entity->id > int32_t(highest));
            BOOST_TEST(model.tree.entities.at(node->entity->id) == node->entity);
        }
        if (n == end) break;
    }
    BOOST_TEST(moved > 100u);
}

BOOST_AUTO_TEST_CASE(relations_dump_lists_the_placing_relationships_by_global_id_hash) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "tessaline_relations_dump_test";
    std::filesystem::create_directories(folder);
    Loaded_Model model;
    Model_Load_Options options;
    options.dump_folder = UnicodeString::from_utf8(folder.string());
    BOOST_TEST_REQUIRE(model.load(repository_file("samples/small_building.ifc"), options) == model_load_ok);
    std::istringstream lines(read_text((folder / "small_building.rel").string()));
    std::vector<std::string> dump;
    for (std::string line; std::getline(lines, line);)
        dump.push_back(line);
    std::filesystem::remove_all(folder);
    auto hash = [](const char16_t* id) { return std::to_string(hash64_wstr(id)); };
    BOOST_TEST_REQUIRE(dump.size() == 4u);
    BOOST_TEST(dump[0] ==
               "IfcRelAggregates;" + hash(u"2Xj8ZrZ0nB8fKq2b8d0001") + ";" + hash(u"2Xj8ZrZ0nB8fKq2b8d0002"));
    BOOST_TEST(dump[3] == "IfcRelContainedInSpatialStructure;" + hash(u"2Xj8ZrZ0nB8fKq2b8d0004") + ";" +
                              hash(u"2Xj8ZrZ0nB8fKq2b8d0008") + ";" + hash(u"2Xj8ZrZ0nB8fKq2b8d0009"));
}

// The dump's folder lies in the user's data folder, which may come from someone else: whatever
// lies at the dump's name is replaced by the new dump, never written through. A link led the
// dump into the file it named, a second name of another file emptied that file, and a FIFO
// held the load until a reader came (should the load still wait, a reader comes after a minute
// and the check of the dump fails).
const char* const odd_dump_places[] = {"a link to a file elsewhere", "a second name of a file elsewhere",
                                       "a FIFO", "a folder"};

BOOST_DATA_TEST_CASE(what_lies_at_the_dumps_name_is_replaced_never_written_through,
                     bdata::make(odd_dump_places), place) {
    namespace fs = std::filesystem;
    std::random_device random;
    const fs::path folder = fs::temp_directory_path() /
                            ("tessaline_odd_dump_" + std::to_string(random()) + std::to_string(random()));
    struct Removed {
        fs::path path;
        ~Removed() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } const removed{folder};
    fs::create_directories(folder / "dumps");
    const fs::path dump = folder / "dumps" / "small_building.rel";
    const fs::path elsewhere = folder / "kept.txt";
    std::ofstream(elsewhere) << "the user's own";
    const std::string name = place;
    if (name == "a link to a file elsewhere") fs::create_symlink(elsewhere, dump);
    if (name == "a second name of a file elsewhere") fs::create_hard_link(elsewhere, dump);
    if (name == "a FIFO") BOOST_TEST_REQUIRE(::mkfifo(dump.c_str(), 0600) == 0);
    if (name == "a folder") fs::create_directory(dump);
    std::mutex lock;
    std::condition_variable changed;
    bool loaded = false;
    std::thread reader([&] {
        std::unique_lock<std::mutex> held(lock);
        if (changed.wait_for(held, std::chrono::minutes(1), [&] { return loaded; })) return;
        // Read to its end: a writer whose reader went would die of the broken pipe.
        const int fd = ::open(dump.c_str(), O_RDONLY);
        if (fd < 0) return;
        char bytes[4096];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        ::close(fd);
    });
    Loaded_Model model;
    Model_Load_Options options;
    options.dump_folder = UnicodeString::from_utf8((folder / "dumps").string());
    const int result = model.load(repository_file("samples/small_building.ifc"), options);
    {
        const std::lock_guard<std::mutex> held(lock);
        loaded = true;
    }
    changed.notify_all();
    reader.join();
    BOOST_TEST(result == model_load_ok);
    BOOST_TEST(read_text(elsewhere.string()) == "the user's own");
    if (name == "a folder") {
        BOOST_TEST(fs::is_directory(dump));
    } else {
        BOOST_TEST(fs::is_regular_file(fs::symlink_status(dump)));
        BOOST_TEST(read_text(dump.string()).starts_with("IfcRelAggregates;"));
    }
}

BOOST_DATA_TEST_CASE(real_samples_load_with_geometry, bdata::make(sample_rows), row) {
    Loaded_Model model;
    const int result = model.load(sample(row.path));
    for (const Ui_Call& call : model.ui.calls())
        if (call.kind == "show_warning")
            BOOST_TEST_MESSAGE("warning " << call.number << " "
                                          << (call.args.empty() ? "" : call.args.back().to_utf8()));
    BOOST_TEST_REQUIRE(result == model_load_ok);
    BOOST_TEST(model.report.geometry.products >= row.min_products);
    BOOST_TEST(model.report.geometry.with_geometry > 0u);
    uint32_t with_edges = 0;
    for (Smp_Node* n = model.tree.first(); n != nullptr; n = n->next())
        if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product())
            for (auto& solid : p->solids)
                with_edges += solid->face_count > 0;
    BOOST_TEST(with_edges > 0u);
}

BOOST_AUTO_TEST_CASE(a_missing_file_fails_and_leaves_no_model) {
    Loaded_Model model;
    BOOST_TEST(model.load(sample("no-such-file.ifc")) == model_load_failed);
    BOOST_TEST((model.tree.first() == nullptr));
    BOOST_TEST(!model_is_being_built());
}

BOOST_AUTO_TEST_CASE(a_cancelled_build_is_a_cancel_and_puts_the_globals_back) {
    Loaded_Model model;
    current_length_scale = 0.25;
    global_model_offset = {1, 2, 3};
    Model_Load_Options options;
    int asked = 0;
    // Let the tree build through, stop in the geometry build.
    options.geometry.cancelled = [&] { return ++asked > 1; };
    BOOST_TEST(model.load(repository_file("samples/small_building.ifc"), options) == model_load_cancelled);
    BOOST_TEST(current_length_scale == 0.25);
    BOOST_TEST(global_model_offset.x == 1.0);
    BOOST_TEST(global_model_offset.z == 3.0);
    BOOST_TEST((model.tree.first() == nullptr));
    for (const Ui_Call& call : model.ui.calls())
        BOOST_TEST(call.kind != "show_warning");
    current_length_scale = 1.0;
    global_model_offset = {0, 0, 0};
}

BOOST_AUTO_TEST_CASE(a_stopped_read_is_a_cancel_without_the_invalid_file_message) {
    Stopping_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(sample("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    Model_Load_Report report;
    Ifc_Progress_Bar progress;
    const int result = load_model(tree, file, {}, &report);
    BOOST_TEST(report.read_result == 3);
    BOOST_TEST(result == model_load_cancelled);
    for (const Ui_Call& call : ui.calls())
        BOOST_TEST(!(call.kind == "show_warning" && call.number == 17));
    BOOST_TEST((tree.first() == nullptr));
}

BOOST_AUTO_TEST_CASE(already_loaded_files_are_not_failures) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    const UnicodeString path = UnicodeString::from_utf8(repository_file("samples/small_building.ifc"));
    Ifc_Tree model;
    model.files.insert(new Ifc_File_Node(path));
    Ifc_File_Tree pending;
    pending.add(new Ifc_File_Node(path));
    const Load_Files_Result result = load_files(model, pending, {});
    BOOST_TEST(result.result == model_load_ok);
    BOOST_TEST(result.already_loaded == 1u);
    BOOST_TEST(result.failed == 0u);
    BOOST_TEST((model.first() == nullptr));
}

BOOST_DATA_TEST_CASE(relations_dump_is_named_after_the_last_component, bdata::make(dump_rows), row) {
    BOOST_TEST(relations_dump_path(UnicodeString::from_utf8(row.folder), UnicodeString::from_utf8(row.name))
                   .to_utf8() == row.path);
}

BOOST_AUTO_TEST_SUITE_END()
