// Object ids of the loaded model: the GlobalId hash of the project and of every
// product, a counter suffix where GlobalIds repeat or are missing, the pseudo-ids
// of all objects and of the selection, and the index the API looks ids up in.
#include "plugins_test_support.h"

#include "core/hashes.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"

#include <boost/test/unit_test.hpp>

using plugin::PluginContainer;

namespace {

struct Test_Product : Ifc_Product {
    explicit Test_Product(const char16_t* global_id) { GlobalId = global_id; }
};

// A model tree: a project with products below it, and one node whose entity is
// neither (a relationship, say), which gets no id.
struct Model {
    Model() {
        project.GlobalId = u"P";
        project.type_code = 420;
        auto* root = new Ifc_Tree_Node(1, 420);
        root->entity = &project;
        tree.add(root);
        for (Test_Product& p : products) {
            auto* node = new Ifc_Tree_Node(static_cast<std::uint32_t>(root->first_child() ? 10 : 2), 0);
            node->entity = &p;
            root->append_child(node);
        }
        auto* other = new Ifc_Tree_Node(99, 0);
        other->entity = &relationship;
        root->append_child(other);
    }
    static std::uint64_t hash(const char16_t* text) { return hash64_wstr(text); }
    Ifc_Object project;
    Test_Product products[5]{Test_Product(u"X"), Test_Product(u"X"), Test_Product(u"X"),
                             Test_Product(nullptr), Test_Product(nullptr)};
    Ifc_Object relationship;
    Ifc_Tree_Base tree;
};

plugin::Host_Options options_for(Model& model) {
    plugin::Host_Options o;
    o.model_tree = [&model] { return &model.tree; };
    return o;
}

} // namespace

BOOST_AUTO_TEST_SUITE(object_ids)

BOOST_AUTO_TEST_CASE(repeated_and_missing_global_ids_take_the_next_free_suffix) {
    Model model;
    PluginContainer c(nullptr, options_for(model));
    c.rebuild_index(false);
    BOOST_TEST(model.project.object_id == Model::hash(u"P"));
    BOOST_TEST(model.products[0].object_id == Model::hash(u"X"));
    BOOST_TEST(model.products[1].object_id == Model::hash(u"X1"));
    BOOST_TEST(model.products[2].object_id == Model::hash(u"X2"));
    // A missing GlobalId hashes as the empty text, whose hash is the start value.
    BOOST_TEST(model.products[3].object_id == 0x811c9dc5u);
    BOOST_TEST(model.products[4].object_id == Model::hash(u"1"));
    BOOST_TEST(model.relationship.object_id == 0u);
    BOOST_TEST(c.id_index.size() == 6u);
    for (Test_Product& p : model.products)
        BOOST_TEST(c.find_object(p.object_id)->entity == &p);
    BOOST_TEST(c.get_all_objects_id() == 1u);
    BOOST_TEST(c.get_selection_id() == 2u);
    BOOST_TEST(c.find_object(1) == nullptr);
}

BOOST_AUTO_TEST_CASE(the_pseudo_ids_are_0_before_a_model_and_1_and_2_for_an_empty_one) {
    PluginContainer c(nullptr, plugin::Host_Options{});
    BOOST_TEST(c.get_all_objects_id() == 0u);
    BOOST_TEST(c.get_selection_id() == 0u);
    c.rebuild_index(false);
    BOOST_TEST(c.get_all_objects_id() == 1u);
    BOOST_TEST(c.get_selection_id() == 2u);
    BOOST_TEST(c.find_object(0x811c9dc5u) == nullptr);
}

BOOST_AUTO_TEST_CASE(the_pseudo_ids_are_the_lowest_values_no_object_has) {
    std::unordered_map<std::uint64_t, Ifc_Tree_Node*> index{
        {1, nullptr}, {2, nullptr}, {3, nullptr}, {5, nullptr}};
    std::uint64_t all = 0, selection = 0;
    plugin::lowest_free_pseudo_ids(index, all, selection);
    BOOST_TEST(all == 4u);
    BOOST_TEST(selection == 6u);
    index = {{2, nullptr}};
    plugin::lowest_free_pseudo_ids(index, all, selection);
    BOOST_TEST(all == 1u);
    BOOST_TEST(selection == 3u);
}

BOOST_AUTO_TEST_CASE(after_a_model_clear_no_id_leads_to_the_cleared_nodes) {
    Model model;
    PluginContainer c(nullptr, options_for(model));
    c.rebuild_index(false);
    BOOST_TEST_REQUIRE(c.find_object(Model::hash(u"X")) != nullptr);
    c.on_model_clear();
    BOOST_TEST(c.find_object(Model::hash(u"X")) == nullptr);
}

BOOST_AUTO_TEST_SUITE_END()
