// The property stages made beside the geometry build give the model they give after it: every
// node at the same id with the same kind, parent, caption and rows, every entity at the same id;
// and a build stopped while they run leaves no model.
#include "property_test_support.h"
#include "trees_test_support.h"

#include "model/product/ifc_product.h"
#include "platform/processes.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// A box whose body is a chain of two clippings of a swept rectangle (the build flattens the chain
// while the rows follow it to the profile), a second box bodied by the inner clipping alone, a
// type with properties and two property sets of one name on the first box.
std::string clipped_boxes() {
    return metre_model(
        box_lines("2.", "1.", "3.") +
        "#100=IFCCARTESIANPOINT((0.,0.,2.5));\n"
        "#101=IFCAXIS2PLACEMENT3D(#100,#21,#22);\n"
        "#102=IFCPLANE(#101);\n"
        "#103=IFCHALFSPACESOLID(#102,.F.);\n"
        "#104=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#64,#103);\n"
        "#105=IFCCARTESIANPOINT((0.,0.,0.5));\n"
        "#106=IFCDIRECTION((0.,0.,-1.));\n"
        "#107=IFCAXIS2PLACEMENT3D(#105,#106,#22);\n"
        "#108=IFCPLANE(#107);\n"
        "#109=IFCHALFSPACESOLID(#108,.F.);\n"
        "#110=IFCBOOLEANCLIPPINGRESULT(.DIFFERENCE.,#104,#109);\n"
        "#111=IFCSHAPEREPRESENTATION(#25,'Body','Clipping',(#110));\n"
        "#112=IFCPRODUCTDEFINITIONSHAPE($,$,(#111));\n"
        "#113=IFCBUILDINGELEMENTPROXY('0000000000000000000113',$,'Clipped',$,$,#69,#112,$,$);\n"
        "#114=IFCSHAPEREPRESENTATION(#25,'Body','Clipping',(#104));\n"
        "#115=IFCPRODUCTDEFINITIONSHAPE($,$,(#114));\n"
        "#116=IFCBUILDINGELEMENTPROXY('0000000000000000000116',$,'Half',$,$,#69,#115,$,$);\n"
        "#117=IFCRELCONTAINEDINSPATIALSTRUCTURE('0000000000000000000117',$,$,$,(#113,#116),#45);\n"
        "#120=IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(2.),$);\n"
        "#121=IFCPROPERTYSINGLEVALUE('Colour',$,IFCLABEL('red'),$);\n"
        "#122=IFCPROPERTYSET('0000000000000000000122',$,'Pset_Test',$,(#120));\n"
        "#123=IFCPROPERTYSET('0000000000000000000123',$,'Pset_Test',$,(#121,#120));\n"
        "#124=IFCRELDEFINESBYPROPERTIES('0000000000000000000124',$,$,$,(#113),#122);\n"
        "#125=IFCRELDEFINESBYPROPERTIES('0000000000000000000125',$,$,$,(#113),#123);\n"
        "#126=IFCPROPERTYSINGLEVALUE('Maker',$,IFCLABEL('M'),$);\n"
        "#127=IFCPROPERTYSET('0000000000000000000127',$,'Pset_Type',$,(#126));\n"
        "#128=IFCBUILDINGELEMENTPROXYTYPE('0000000000000000000128',$,'T',$,$,(#127),$,$,$,"
        ".NOTDEFINED.);\n"
        "#129=IFCRELDEFINESBYTYPE('0000000000000000000129',$,$,$,(#113,#116),#128);\n");
}

// Boxes whose bodies are chains of differences ((A - B) - C) - D of swept rectangles, each chain
// built by its own item job: the build flattens every chain into A with the list [D, C, B]
// while the rows, made beside it from the build's start, follow the same chains to A's profile.
std::string nested_differences(int boxes) {
    std::string lines = box_lines("4.", "4.", "3.");
    int id = 200;
    std::string contained;
    for (int b = 0; b < boxes; ++b) {
        std::string operand = "#64";
        for (int cut = 0; cut < 3; ++cut) {
            const std::string x = std::to_string(cut - 1) + "." + std::to_string(b % 10);
            const int point = id++, axes = id++, placement = id++, profile = id++, solid = id++, result = id++;
            lines += "#" + std::to_string(point) + "=IFCCARTESIANPOINT((" + x + ",0.));\n";
            lines += "#" + std::to_string(axes) + "=IFCAXIS2PLACEMENT2D(#" + std::to_string(point) + ",$);\n";
            lines += "#" + std::to_string(placement) + "=IFCAXIS2PLACEMENT3D(#20,#21,#22);\n";
            lines += "#" + std::to_string(profile) + "=IFCRECTANGLEPROFILEDEF(.AREA.,$,#" + std::to_string(axes) +
                     ",0.5,0.5);\n";
            lines += "#" + std::to_string(solid) + "=IFCEXTRUDEDAREASOLID(#" + std::to_string(profile) + ",#" +
                     std::to_string(placement) + ",#21,4.);\n";
            lines += "#" + std::to_string(result) + "=IFCBOOLEANRESULT(.DIFFERENCE.," + operand + ",#" +
                     std::to_string(solid) + ");\n";
            operand = "#" + std::to_string(result);
        }
        const int shape = id++, definition = id++, proxy = id++;
        const std::string guid = std::to_string(1000000 + proxy);
        lines += "#" + std::to_string(shape) + "=IFCSHAPEREPRESENTATION(#25,'Body','CSG',(" + operand + "));\n";
        lines += "#" + std::to_string(definition) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" + std::to_string(shape) +
                 "));\n";
        lines += "#" + std::to_string(proxy) + "=IFCBUILDINGELEMENTPROXY('" + std::string(22 - guid.size(), '0') +
                 guid + "',$,'Cut " + std::to_string(b) + "',$,$,#69,#" + std::to_string(definition) + ",$,$);\n";
        contained += (contained.empty() ? "#" : ",#") + std::to_string(proxy);
    }
    lines += "#" + std::to_string(id) + "=IFCRELCONTAINEDINSPATIALSTRUCTURE('0000000000000000000199',$,$,$,(" +
             contained + "),#45);\n";
    return metre_model(lines);
}

// Built elements of the classes whose rows are counted ahead, each swept from one or two
// rectangles, with and without a name, description, object type, tag and predefined type, each with
// a property set; a window (whose rows are not counted) after every thousand.
std::string counted_elements(int elements) {
    static const char* const classes[] = {"IFCMEMBER",
                                          "IFCBEAM",
                                          "IFCCOLUMN",
                                          "IFCPLATE",
                                          "IFCSLAB",
                                          "IFCWALL",
                                          "IFCCOVERING",
                                          "IFCFOOTING",
                                          "IFCRAILING",
                                          "IFCBUILDINGELEMENTPROXY",
                                          "IFCWALLSTANDARDCASE"};
    static const char* const predefined[] = {".NOTDEFINED.", ".USERDEFINED.", "$"};
    std::string lines = box_lines("1.", "1.", "1.");
    int id = 200;
    std::string contained;
    const auto ref = [](int n) { return "#" + std::to_string(n); };
    for (int e = 0; e < elements; ++e) {
        std::string items;
        for (int item = 0; item <= e % 2; ++item) {
            const int profile = id++, solid = id++;
            lines += ref(profile) + "=IFCRECTANGLEPROFILEDEF(.AREA.," + (e % 3 == 0 ? "'R'" : "$") +
                     ",#62,0." + std::to_string(1 + e % 9) + ",0.5);\n";
            lines += ref(solid) + "=IFCEXTRUDEDAREASOLID(" + ref(profile) + ",#23,#21,2.);\n";
            items += (items.empty() ? "" : ",") + ref(solid);
        }
        const int shape = id++, definition = id++, element = id++, value = id++, set = id++, rel = id++;
        lines += ref(shape) + "=IFCSHAPEREPRESENTATION(#25,'Body','SweptSolid',(" + items + "));\n";
        lines += ref(definition) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(" + ref(shape) + "));\n";
        const std::string guid = std::to_string(1000000 + element);
        const std::string name = e % 5 == 0 ? "$" : "'E" + std::to_string(e) + "'";
        const std::string description = e % 4 == 1 ? "'d'" : "$";
        const std::string object_type = e % 7 == 2 ? "'t'" : "$";
        const std::string representation = e % 11 == 3 ? "$" : ref(definition);
        const std::string tag = e % 3 == 1 ? "'" + std::to_string(e) + "'" : "$";
        if (e % 1000 == 999)
            lines += ref(element) + "=IFCWINDOW('" + std::string(22 - guid.size(), '0') + guid + "',$," +
                     name + ",$,$,#69," + representation + ",$,2.,1.,.WINDOW.,.SINGLE_PANEL.,$);\n";
        else
            lines += ref(element) + "=" + classes[e % std::size(classes)] + "('" +
                     std::string(22 - guid.size(), '0') + guid + "',$," + name + "," + description + "," +
                     object_type + ",#69," + representation + "," + tag + "," +
                     predefined[e % std::size(predefined)] + ");\n";
        lines += ref(value) + "=IFCPROPERTYSINGLEVALUE('Width',$,IFCLENGTHMEASURE(" + std::to_string(e % 4) +
                 ".),$);\n";
        lines += ref(set) + "=IFCPROPERTYSET('" + std::string(22 - std::to_string(set).size(), '0') +
                 std::to_string(set) + "',$,'Pset_Test',$,(" + ref(value) + "));\n";
        lines += ref(rel) + "=IFCRELDEFINESBYPROPERTIES('" +
                 std::string(22 - std::to_string(rel).size(), '0') + std::to_string(rel) + "',$,$,$,(" +
                 ref(element) + ")," + ref(set) + ");\n";
        contained += (contained.empty() ? "" : ",") + ref(element);
    }
    lines += ref(id) + "=IFCRELCONTAINEDINSPATIALSTRUCTURE('0000000000000000000199',$,$,$,(" + contained +
             "),#45);\n";
    return metre_model(lines);
}

std::string value_text(const Ifc_Node& entity) {
    const auto* row = dynamic_cast<const Ifc_Property_Single_Value*>(&entity);
    if (row == nullptr) return {};
    const Ifc_Value& v = row->NominalValue;
    return " value " + std::to_string(v.kind) + " " + std::to_string(v.integer) + " " +
           std::to_string(std::bit_cast<std::uint64_t>(v.number)) + " " + utf8(v.text);
}

std::string node_line(const Ifc_Tree_Node& node) {
    const auto* parent = static_cast<const Ifc_Tree_Node*>(node.parent());
    std::string line =
        "#" + std::to_string(node.step_id) + " kind " + std::to_string(node.type_code) + " parent " +
        (parent == nullptr
             ? std::string("-")
             : "#" + std::to_string(parent->step_id) + " " + std::to_string(parent->type_code)) +
        " " + node.get_caption().to_utf8();
    if (node.entity != nullptr) {
        UnicodeString text;
        node.entity->get_display_text(text);
        line += " = " + text.to_utf8() + value_text(*node.entity);
    }
    return line;
}

struct Model_Lines {
    std::vector<std::string> lines;
    std::size_t rows = 0;
    bool beside = false;
};

// Every entity by id, every node of the node table by id, and the model tree in order with the
// property tree of each node below it.
Model_Lines load_lines(const std::string& path, const std::string& text, bool beside, int workers = 4) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = UnicodeString::from_utf8(path.empty() ? std::string("m.ifc") : path);
    Model_Load_Options options;
    options.geometry.workers = workers;
    options.properties_beside_geometry = beside;
    Model_Load_Report report;
    const int result = text.empty() ? load_model(tree, file, options, &report)
                                    : load_model(tree, file, options, &report, text.data(), text.size());
    BOOST_TEST_REQUIRE(result == model_load_ok);
    Model_Lines out;
    out.beside = report.properties_beside_geometry;
    for (uint32_t id = 1; id < tree.entities.count(); ++id)
        if (const Ifc_Node* e = tree.entities.at(static_cast<int32_t>(id))) {
            UnicodeString shown;
            e->get_display_text(shown);
            out.lines.push_back("entity #" + std::to_string(id) + " " + std::to_string(e->type_code) + " " +
                                shown.to_utf8() + value_text(*e));
        }
    for (uint32_t id = 0; id < tree.nodes.count(); ++id)
        if (const Ifc_Tree_Node* node = tree.nodes[id]) out.lines.push_back("table " + node_line(*node));
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        out.lines.push_back("tree " + std::to_string(node->depth()) + " " + node_line(*node));
        const Ifc_Tree_Node* holder = node->property_node();
        if (holder == nullptr || holder == node) continue;
        for (const Smp_Node* r = holder; r != nullptr; r = r->next()) {
            if (r != holder && r->depth() <= holder->depth()) break;
            out.lines.push_back("row " + std::to_string(r->depth()) + " " +
                                node_line(*static_cast<const Ifc_Tree_Node*>(r)));
            ++out.rows;
        }
    }
    return out;
}

void check_same(const Model_Lines& after, const Model_Lines& beside) {
    BOOST_TEST_REQUIRE(beside.lines.size() == after.lines.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < after.lines.size(); ++i)
        if (beside.lines[i] != after.lines[i] && ++differing <= 5)
            BOOST_TEST(beside.lines[i] == after.lines[i], "line " << i);
    BOOST_TEST(differing == 0u);
}

struct Sample_Row {
    const char* path;
    std::size_t least_rows;
};
std::ostream& operator<<(std::ostream& os, const Sample_Row& row) {
    return os << row.path;
}

// Faceted window frames with many property sets; walls clipped by half spaces.
const Sample_Row sample_rows[] = {
    {"buildingsmart-community-Sample-Test-Files/IFC-houten kozijnen.ifc", 5000},
    {"IfcOpenShell-files/ifcopenshell_halfspaces.ifc", 20},
};

} // namespace

BOOST_AUTO_TEST_SUITE(properties_beside_geometry)

BOOST_AUTO_TEST_CASE(rows_made_beside_the_build_are_the_rows_made_after_it) {
    const std::string text = clipped_boxes();
    const Model_Lines after = load_lines("", text, false);
    const Model_Lines beside = load_lines("", text, true);
    BOOST_TEST(!after.beside);
    if (usable_processor_count() > 1) BOOST_TEST(beside.beside);
    // The profile rows of both clipped boxes, the merged set and the type's rows are there.
    BOOST_TEST(after.rows > 40u);
    check_same(after, beside);
}

// The rows start with the build: each chain is flattened by its build while the rows read it,
// and the profile rows are those made after the build (ThreadSanitizer sees the two threads'
// reads and writes of a first operand here).
BOOST_AUTO_TEST_CASE(chains_of_differences_flattened_beside_the_rows_give_the_rows_made_after_them) {
    const std::string text = nested_differences(240);
    const Model_Lines after = load_lines("", text, false);
    const Model_Lines beside = load_lines("", text, true);
    if (usable_processor_count() > 1) BOOST_TEST(beside.beside);
    std::size_t profiles = 0;
    for (const std::string& line : after.lines)
        if (line.rfind("row ", 0) == 0 && line.find(" Profile") != std::string::npos) ++profiles;
    // The box's own profile and one for each of the 240 chains, which lead to the same profile.
    BOOST_TEST(profiles == 241u);
    check_same(after, beside);
}

// Stretches of built elements between the windows have their rows' ids counted ahead and are
// filled on several threads: every row gets the id, node and place it gets filled one after the
// other on one worker.
BOOST_AUTO_TEST_CASE(elements_filled_on_threads_take_the_ids_filled_one_after_the_other_give) {
    const std::string text = counted_elements(3000);
    const Model_Lines one = load_lines("", text, false, 1);
    const Model_Lines after = load_lines("", text, false, 8);
    const Model_Lines beside = load_lines("", text, true, 8);
    std::size_t profiles = 0;
    for (const std::string& line : one.lines)
        if (line.rfind("row ", 0) == 0 && line.find(" Profile") != std::string::npos) ++profiles;
    // One or two rectangles on every element with a body, and the box's.
    BOOST_TEST(profiles > 4000u);
    BOOST_TEST(one.rows > 30000u);
    check_same(one, after);
    check_same(one, beside);
}

BOOST_DATA_TEST_CASE(a_sample_loads_alike_with_the_rows_beside_the_build, bdata::make(sample_rows), row) {
    const std::string path = trees_test::sample(row.path);
    const Model_Lines after = load_lines(path, "", false);
    const Model_Lines beside = load_lines(path, "", true);
    BOOST_TEST(after.rows >= row.least_rows);
    check_same(after, beside);
}

// Stopped at the build's first question, halfway and at the last question, the rows begun or
// not yet: the thread is joined and no model is left.
BOOST_AUTO_TEST_CASE(a_build_stopped_beside_the_rows_leaves_no_model) {
    const std::string text = clipped_boxes();
    int total = 0;
    {
        Text_Model model;
        Model_Load_Options options;
        options.geometry.workers = 4;
        options.geometry.cancelled = [&] { return ++total < 0; };
        BOOST_TEST_REQUIRE(load_model(model.tree, model.file, options, nullptr, text.data(), text.size()) ==
                           model_load_ok);
    }
    BOOST_TEST_REQUIRE(total > 3);
    for (const int stop_at : {2, total / 2, total}) {
        BOOST_TEST_CONTEXT("stopped at question " << stop_at) {
            Text_Model model;
            Model_Load_Options options;
            options.geometry.workers = 4;
            int asked = 0;
            // The first question is the tree build's.
            options.geometry.cancelled = [&] { return ++asked >= stop_at; };
            Model_Load_Report report;
            BOOST_TEST(load_model(model.tree, model.file, options, &report, text.data(), text.size()) ==
                       model_load_cancelled);
            if (usable_processor_count() > 1) BOOST_TEST(report.properties_beside_geometry);
            BOOST_TEST((model.tree.first() == nullptr));
            BOOST_TEST(model.tree.entities.count() == 0u);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
