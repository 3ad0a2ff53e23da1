#include "trees/models_at_exit.h"

#include "core/strings_pool.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_table.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "trees/ifc_tree.h"

#include <boost/test/unit_test.hpp>

#include <memory>

namespace {

// Leaves no current table behind, whatever the test did.
struct Current_Tables_Scope {
    ~Current_Tables_Scope() {
        clear_current_entity_table();
        clear_current_node_table();
        current_strings_pool = nullptr;
    }
};

// A model made current, holding one node at id 7 of a wall's record.
std::unique_ptr<Ifc_Tree> model_with_a_node(Ifc_Tree_Node*& node) {
    auto model = std::make_unique<Ifc_Tree>();
    model->make_current();
    Step_Entity record;
    record.id = 7;
    record.type_code = IfcWall;
    node = new_node_for_record(&record);
    model->add(node);
    register_tree_node(node);
    return model;
}

} // namespace

BOOST_AUTO_TEST_SUITE(models_at_exit)

BOOST_AUTO_TEST_CASE(a_model_left_to_the_process_end_stays_whole_and_is_current_no_more) {
    Current_Tables_Scope scope;
    Ifc_Tree_Node* node = nullptr;
    std::unique_ptr<Ifc_Tree> model = model_with_a_node(node);
    Ifc_Tree* const kept = model.get();
    BOOST_TEST_REQUIRE(current_entity_table == &kept->entities);
    const std::size_t before = models_left_to_process_end();
    leave_model_to_process_end(std::move(model));
    BOOST_TEST(models_left_to_process_end() == before + 1);
    // Not freed: its tree and table are as they were (the sanitizer build reads freed memory here
    // when the model was freed).
    BOOST_TEST((kept->first() == node));
    BOOST_TEST(node->step_id == 7u);
    BOOST_TEST((kept->nodes[7] == node));
    // As after a close, nothing current names it.
    BOOST_TEST((current_entity_table == nullptr));
    BOOST_TEST((current_node_table == nullptr));
    BOOST_TEST((current_strings_pool == nullptr));
    leave_model_to_process_end(nullptr);
    BOOST_TEST(models_left_to_process_end() == before + 1);
}

BOOST_AUTO_TEST_CASE(the_program_end_scope_holds_only_while_it_lives) {
    BOOST_TEST(!models_left_at_program_end());
    {
        const Models_Left_At_Program_End ending;
        BOOST_TEST(models_left_at_program_end());
    }
    BOOST_TEST(!models_left_at_program_end());
}

BOOST_AUTO_TEST_SUITE_END()
