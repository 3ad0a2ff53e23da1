// A file whose solids together spend the swept solids' budget of faces, or the clothoids' budget of
// steps of integration: the solids built and those refused, and the lines naming the refused, are
// the same whatever the number of workers, the budget given out in the products' order (the
// triangles' budget of face sets and B-reps is given out by the same turns:
// tests/model/swept_solids_test.cpp).
#include "trees_test_support.h"

#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"

#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_file.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace trees_test;
namespace bdata = boost::unit_test::data;

namespace {

// The small building with products from #1000 on: every third a small solid, the others a large
// one of 72,000 faces; the budget of a file of some 1,300 records is 2,000,000.
constexpr int spending_products = 51;
bool is_large(int k) {
    return k % 3 != 2;
}

// A path of 2,000 points 10 mm apart; a disk of radius 5 along it for a large product (36 faces at
// each point), a box of the wall's profile for a small one.
std::string swept_solids(int k, int first) {
    if (is_large(k)) return "#" + std::to_string(first) + "=IFCSWEPTDISKSOLID(#1001,5.,$,$,$);\n";
    return "#" + std::to_string(first) + "=IFCEXTRUDEDAREASOLID(#63,#23,#21,300.);\n";
}

std::string shared_records() {
    std::string path = "#1000=IFCCARTESIANPOINTLIST3D((";
    for (int i = 0; i < 2000; ++i)
        path += std::string(i == 0 ? "" : ",") + "(" + std::to_string(10 * i) + ".,0.,0.)";
    return path + "),$);\n#1001=IFCINDEXEDPOLYCURVE(#1000,$,$);\n";
}

// A disk along a curve segment of a clothoid of constant 13 for a large product (the clothoid's
// points take 591,363 steps of integration), the wall's box for a small one; the clothoids' budget
// of a file of some 450 records is 16,777,216 steps, 28 large ones' and what their segments take.
std::string clothoid_disks(int k, int first) {
    if (!is_large(k)) return swept_solids(k, first);
    const auto ref = [k](int i) { return "#" + std::to_string(5000 + 8 * k + i); };
    return ref(0) + "=IFCCARTESIANPOINT((0.,0.));\n" + ref(1) + "=IFCAXIS2PLACEMENT2D(" + ref(0) + ",$);\n" +
           ref(2) + "=IFCCLOTHOID(" + ref(1) + ",13.);\n" + ref(3) + "=IFCCURVESEGMENT(.CONTINUOUS.," +
           ref(1) + ",IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(10.)," + ref(2) + ");\n" + ref(4) +
           "=IFCCOMPOSITECURVE((" + ref(3) + "),.F.);\n#" + std::to_string(first) + "=IFCSWEPTDISKSOLID(" +
           ref(4) + ",0.1,$,$,$);\n";
}

struct Spending_Row {
    const char* name;
    std::string (*item)(int k, int first);
    const char* budget; // the words of the refusal naming the budget
};
std::ostream& operator<<(std::ostream& out, const Spending_Row& row) {
    return out << row.name;
}
const Spending_Row spending_rows[] = {
    {"swept disks", swept_solids, "faces the swept solids of a file of"},
    {"disks along clothoids", clothoid_disks, "the clothoids of a file of"},
};

std::string spending_file(const Spending_Row& row) {
    std::string records = shared_records();
    std::string contained;
    for (int k = 0; k < spending_products; ++k) {
        const int first = 1100 + 4 * k;
        records += row.item(k, first);
        records += "#" + std::to_string(first + 1) + "=IFCSHAPEREPRESENTATION(#25,'Body','Tessellation',(#" +
                   std::to_string(first) + "));\n";
        records += "#" + std::to_string(first + 2) + "=IFCPRODUCTDEFINITIONSHAPE($,$,(#" +
                   std::to_string(first + 1) + "));\n";
        const std::string digits = std::to_string(k);
        records += "#" + std::to_string(first + 3) + "=IFCBUILDINGELEMENTPROXY('3Budget" +
                   std::string(15 - digits.size(), '0') + digits + "',#5,'" +
                   (is_large(k) ? "Large " : "Small ") + digits + "',$,$,#44,#" + std::to_string(first + 2) +
                   ",$,$);\n";
        contained += std::string(k == 0 ? "" : ",") + "#" + std::to_string(first + 3);
    }
    records += "#1099=IFCRELCONTAINEDINSPATIALSTRUCTURE('3Budget0000000000contain',#5,$,$,(" + contained +
               "),#45);\n";
    return small_building_with(records);
}

struct Spent_Load {
    std::vector<std::string> built, refused; // the proxies' names, in the tree's order
    std::string said;
};

Spent_Load load_spending(const std::string& text, int workers) {
    Recording_Ui_Services ui;
    const Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = u"budgets.ifc";
    Model_Load_Options options;
    options.geometry.workers = workers;
    BOOST_TEST_REQUIRE(load_model(tree, file, options, nullptr, text.data(), text.size()) == model_load_ok);
    Spent_Load out;
    for (const Ifc_Tree_Node* node : nodes_of_type(tree, IfcBuildingElementProxy)) {
        const Ifc_Product* product = node->get_product();
        const Pooled_Text name = product->get_name();
        (product->has_geometry() ? out.built : out.refused).push_back(UnicodeString(name).to_utf8());
    }
    for (const Ui_Call& call : ui.calls()) {
        out.said += call.kind + " " + std::to_string(call.number) + ": " + call.text.to_utf8();
        for (const UnicodeString& arg : call.args)
            out.said += " | " + arg.to_utf8();
        out.said += "\n";
    }
    return out;
}

} // namespace

BOOST_AUTO_TEST_SUITE(spent_budgets)

BOOST_DATA_TEST_CASE(a_spent_budget_refuses_the_same_solids_on_any_number_of_workers,
                     bdata::make(spending_rows), row) {
    const std::string text = spending_file(row);
    const Spent_Load one = load_spending(text, 1);
    BOOST_TEST_REQUIRE(one.built.size() + one.refused.size() == static_cast<std::size_t>(spending_products));
    BOOST_TEST_REQUIRE(!one.refused.empty());
    BOOST_TEST(one.built.size() > one.refused.size());
    // Given out in the products' order: once the budget has no room for a large solid, a small
    // one after it still fits; each refused one is named with the budget.
    BOOST_TEST(one.built.back().rfind("Small ", 0) == 0, one.built.back());
    for (const std::string& name : one.refused)
        BOOST_TEST(one.said.find("'" + name + "' is not built: ") != std::string::npos, name);
    BOOST_TEST(one.said.find(row.budget) != std::string::npos, one.said);
    for (const int workers : {2, 8}) {
        BOOST_TEST_CONTEXT("workers " << workers) {
            const Spent_Load many = load_spending(text, workers);
            BOOST_TEST(many.built == one.built, boost::test_tools::per_element());
            BOOST_TEST(many.refused == one.refused, boost::test_tools::per_element());
            BOOST_TEST(many.said == one.said);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
