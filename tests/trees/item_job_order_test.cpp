// The order in which the item meshes' jobs are claimed: a B-rep of a thousand faces or more is
// begun before the short jobs the products list ahead of it, as a large face set is (claimed in
// the products' order, SampleHouse4's B-reps of some 1,250 faces ended the stage), while a
// B-rep whose closed shell another one builds first (and it only copies) keeps its place.
#include "trees/detail/geometry_build_stages.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees_test_support.h"

#include "core/ui_services.h"
#include "model/core/ifc_breps.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_tree_node.h"
#include "step/ifc_file.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

using namespace trees_test;

namespace {

// Products after the small building's walls, in this order: Big (a B-rep of `big_faces`
// triangles), Small (one of ten), Sharing (a B-rep of Big's closed shell) and Block (an
// extrusion).
std::string model_with_breps(int big_faces) {
    std::string extra = "#1000=IFCCARTESIANPOINT((0.,0.,0.));\n#1001=IFCCARTESIANPOINT((100.,0.,0.));\n"
                        "#1002=IFCCARTESIANPOINT((0.,100.,0.));\n";
    char line[300];
    const auto shell = [&](int first, int faces) {
        std::string list;
        for (int f = 0; f < faces; ++f) {
            const int n = first + 3 * f;
            std::snprintf(line, sizeof line,
                          "#%d=IFCPOLYLOOP((#1000,#1001,#1002));\n#%d=IFCFACEOUTERBOUND(#%d,.T.);\n"
                          "#%d=IFCFACE((#%d));\n",
                          n, n + 1, n, n + 2, n + 1);
            extra += line;
            list += (f == 0 ? "#" : ",#") + std::to_string(n + 2);
        }
        return list;
    };
    extra += "#1010=IFCCLOSEDSHELL((" + shell(10000, big_faces) + "));\n";
    extra += "#1011=IFCCLOSEDSHELL((" + shell(90000, 10) + "));\n";
    extra += "#1020=IFCFACETEDBREP(#1010);\n#1021=IFCFACETEDBREP(#1011);\n#1022=IFCFACETEDBREP(#1010);\n"
             "#1030=IFCRECTANGLEPROFILEDEF(.AREA.,$,#62,500.,500.);\n"
             "#1023=IFCEXTRUDEDAREASOLID(#1030,#23,#21,300.);\n";
    const char* const names[] = {"Big", "Small", "Sharing", "Block"};
    std::string contained;
    for (int k = 0; k < 4; ++k) {
        const int n = 2000 + 10 * k;
        std::snprintf(line, sizeof line,
                      "#%d=IFCSHAPEREPRESENTATION(#25,'Body','Brep',(#%d));\n"
                      "#%d=IFCPRODUCTDEFINITIONSHAPE($,$,(#%d));\n#%d=IFCLOCALPLACEMENT(#44,#23);\n"
                      "#%d=IFCBUILDINGELEMENTPROXY('2Xj8ZrZ0nB8fKq2b8e%04d',#5,'%s',$,$,#%d,#%d,$,$);\n",
                      n, 1020 + k, n + 1, n, n + 2, n + 3, k, names[k], n + 2, n + 1);
        extra += line;
        contained += (k == 0 ? "#" : ",#") + std::to_string(n + 3);
    }
    extra +=
        "#3000=IFCRELCONTAINEDINSPATIALSTRUCTURE('2Xj8ZrZ0nB8fKq2b8e9999',#5,$,$,(" + contained + "),#45);\n";
    return small_building_with(extra);
}

// The products' names in the order their items' jobs are claimed (one item each).
std::vector<std::string> claimed_order(int big_faces) {
    const std::string text = model_with_breps(big_faces);
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree tree;
    Ifc_File file;
    file.path = u"model.ifc";
    Model_Load_Options options;
    options.build_meshes = false;
    BOOST_TEST_REQUIRE(load_model(tree, file, options, nullptr, text.data(), text.size()) == model_load_ok);
    std::vector<Ifc_Product*> products;
    std::vector<std::pair<const Ifc_Representation_Item*, std::string>> named;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        Ifc_Product* product = static_cast<Ifc_Tree_Node*>(n)->get_product();
        if (product == nullptr || product->Representation == nullptr ||
            std::find(products.begin(), products.end(), product) != products.end())
            continue;
        products.push_back(product);
        for (Ifc_Representation* shape : product->Representation->shapes)
            for (Ifc_Representation_Item* item : shape->Items)
                named.emplace_back(item, UnicodeString(product->get_name()).to_utf8());
    }
    Geometry_Build_Options build;
    build.workers = 1;
    const geometry_build_detail::Item_Jobs plan =
        geometry_build_detail::item_jobs(products, geometry_build_detail::Build_Progress(build, false));
    std::vector<std::string> order;
    for (const std::vector<uint32_t>& job : plan.jobs)
        for (uint32_t top : job)
            for (const auto& [item, name] : named)
                if (item == plan.tops[top]) order.push_back(name);
    return order;
}

} // namespace

BOOST_AUTO_TEST_SUITE(item_job_order)

BOOST_AUTO_TEST_CASE(a_large_brep_is_claimed_first_and_one_copying_its_shell_keeps_its_place) {
    // Before, the B-reps' faces were not counted: Big was claimed after the walls.
    const std::vector<std::string> order = claimed_order(1000);
    BOOST_TEST_REQUIRE(order.size() >= 4u);
    BOOST_TEST(order.front() == "Big");
    const auto at = [&order](const char* name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    // Sharing's shell is built by Big: it stays after Small, in the products' order.
    BOOST_TEST(at("Small") < at("Sharing"));
    BOOST_TEST(at("Sharing") < at("Block"));
}

BOOST_AUTO_TEST_CASE(a_brep_under_a_thousand_faces_keeps_its_place) {
    const std::vector<std::string> order = claimed_order(999);
    BOOST_TEST_REQUIRE(order.size() >= 4u);
    const auto at = [&order](const char* name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    BOOST_TEST(at("Big") > 0);
    BOOST_TEST(at("Big") < at("Small"));
    BOOST_TEST(at("Small") < at("Sharing"));
    BOOST_TEST(at("Sharing") < at("Block"));
}

BOOST_AUTO_TEST_SUITE_END()
