// Loading queued files into one model: files already there, failures and cancels, the result
// every call sets, and commands that wait while the model is being built.
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_build_state.h"
#include "trees/model_file_loading.h"

#include "model/product/ifc_project.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <stdexcept>
#include <string>
#include <vector>

using namespace trees_test;

namespace {

const std::string small_building = repository_file("samples/small_building.ifc");

// Keeps one model open across several loads while recording the calls made to the user interface.
// Members are built in declaration order, so ui has to stay above scope, which is constructed from
// it; the model comes last and is therefore destroyed first.
struct Open_Model {
    Open_Model() : scope(ui) {}
    // Each call fills a fresh queue in the order of the paths, while the model stays, so a second
    // call adds to what the first one loaded.
    Load_Files_Result load(const std::vector<std::string>& paths, const Model_Load_Options& options = {}) {
        Ifc_File_Tree pending;
        for (const std::string& path : paths)
            queue_file(pending, path);
        return load_files(model, pending, options);
    }
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree model;
};

} // namespace

BOOST_AUTO_TEST_SUITE(load_files_into_one_model)

BOOST_AUTO_TEST_CASE(files_already_in_the_model_show_message_18_each_and_are_no_failure) {
    Open_Model open;
    BOOST_TEST_REQUIRE(open.load({small_building}).loaded == 1u);
    const uint32_t entities = open.model.entities.count();
    open.ui.clear_calls();
    // The same path is queued twice on top of the copy already loaded, so both entries count as
    // already loaded and each shows its own warning.
    const Load_Files_Result again = open.load({small_building, small_building});
    BOOST_TEST(again.result == model_load_ok);
    BOOST_TEST(again.already_loaded == 2u);
    BOOST_TEST(again.failed == 0u);
    BOOST_TEST(count_calls(open.ui, "show_warning", message_revision_already_exists) == 2);
    BOOST_TEST(count_calls(open.ui, "show_warning", message_files_failed) == 0);
    BOOST_TEST(top_level_count(open.model) == 1);
    // An unchanged entity count shows that nothing of the repeated files was left behind, which
    // the tree's top level alone would not tell.
    BOOST_TEST(open.model.entities.count() == entities);
    BOOST_TEST(top_level_count(open.model.files) == 1);
}

BOOST_AUTO_TEST_CASE(a_broken_middle_file_is_reported_and_the_other_two_merge) {
    Scratch_Folder folder("load_files_broken");
    const std::string broken = folder.write("notes.ifc", "this is no STEP file\n");
    const std::string other = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
    Open_Model open;
    // The broken file stands between two good ones, so the count of 2 loaded also proves that a
    // failure does not end the queue.
    const Load_Files_Result result = open.load({small_building, broken, other});
    BOOST_TEST(result.loaded == 2u);
    BOOST_TEST(result.failed == 1u);
    // The result stays ok although a file failed; a caller has to read the failed count to notice
    // it.
    BOOST_TEST(result.result == model_load_ok);
    // One failure, one box: the loader's "invalid file" with the reason, no "unable to open" besides.
    BOOST_TEST(count_calls(open.ui, "show_warning", 1) == 0);
    BOOST_TEST(count_calls(open.ui, "show_warning", 17) == 1);
    // This loop would pass with no matching call at all, so it relies on the count of exactly one
    // checked just before.
    for (const Ui_Call& call : open.ui.calls())
        if (call.kind == "show_warning" && call.number == 17)
            BOOST_TEST(call.args.at(1).to_utf8() ==
                       "the file is not an IFC (STEP) file: it does not begin with ISO-10303-21;");
    BOOST_TEST(count_calls(open.ui, "show_warning", message_files_failed) == 1);
    // Argument 0 carries the number of failed files as text, here 1 of the 3 queued.
    for (const Ui_Call& call : open.ui.calls())
        if (call.kind == "show_warning" && call.number == message_files_failed)
            BOOST_TEST(call.args.at(0).to_utf8() == "1");
    const std::vector<Ifc_Tree_Node*> projects = nodes_of_type(open.model, IfcProject);
    BOOST_TEST_REQUIRE(projects.size() == 2u);
    const auto* first = dynamic_cast<Ifc_Project*>(projects[0]->entity);
    const auto* second = dynamic_cast<Ifc_Project*>(projects[1]->entity);
    BOOST_TEST_REQUIRE(first != nullptr);
    BOOST_TEST_REQUIRE(second != nullptr);
    // The id ranges of the merged files adjoin: if the first ended at 500, the second would begin
    // at 501, and the broken file between them leaves no gap.
    BOOST_TEST(second->first_id == first->last_id + 1);
    BOOST_TEST(top_level_count(open.model.files) == 2);
    BOOST_TEST(int(open.model.project_changed) == 1);
    // Each file's products point to their own file record.
    for (Ifc_Tree_Node* project : projects) {
        // The last descendant bounds the walk, which next() could otherwise carry on into the
        // following project. The end is compared after the node is checked, so the last node is
        // included.
        const Smp_Node* end = project->last_descendant();
        int products = 0;
        for (Smp_Node* n = project;; n = n->next()) {
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product()) {
                ++products;
                BOOST_TEST_REQUIRE(p->owning_file != nullptr);
                BOOST_TEST(p->owning_file->root == project);
            }
            if (n == end) break;
        }
        // Without a product the checks inside the walk would never run, so at least one is
        // demanded.
        BOOST_TEST(products > 0);
    }
}

BOOST_AUTO_TEST_CASE(a_cancel_in_the_geometry_of_an_added_file_leaves_the_model_as_it_was) {
    Open_Model open;
    BOOST_TEST_REQUIRE(open.load({small_building}).loaded == 1u);
    const uint32_t entities = open.model.entities.count();
    open.ui.clear_calls();
    Model_Load_Options options;
    int asked = 0;
    // The first question answers false (1 > 1) and the second true (2 > 1), so the cancel comes
    // after the geometry step has begun asking, when there is something to undo.
    options.geometry.cancelled = [&] { return ++asked > 1; };
    const Load_Files_Result result =
        open.load({sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc")}, options);
    BOOST_TEST(result.result == model_load_cancelled);
    BOOST_TEST(result.cancelled == 1u);
    BOOST_TEST(result.failed == 0u);
    BOOST_TEST(count_calls(open.ui, "show_warning", message_files_failed) == 0);
    BOOST_TEST(top_level_count(open.model) == 1);
    BOOST_TEST(top_level_count(open.model.files) == 1);
    // The entities read before the cancel must be gone again, back to the count taken after the
    // first load.
    BOOST_TEST(open.model.entities.count() == entities);
}

BOOST_AUTO_TEST_CASE(a_stopped_read_of_an_added_file_is_a_cancel_without_messages) {
    Pumping_Ui_Services ui;
    ui.stop = true;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    queue_file(pending, sample("xBimTeam-XbimEssentials/SampleHouse4.ifc"));
    const Load_Files_Result result = load_files(model, pending, {});
    BOOST_TEST(result.result == model_load_cancelled);
    BOOST_TEST(result.failed == 0u);
    BOOST_TEST(count_calls(ui, "show_warning", 17) == 0);
    BOOST_TEST(count_calls(ui, "show_warning", message_files_failed) == 0);
    // The inner parentheses turn the comparison into a plain bool, so Boost.Test need not print
    // the pointers.
    BOOST_TEST((model.first() == nullptr));
    // A cancelled load still empties the queue.
    BOOST_TEST((pending.first() == nullptr));
}

BOOST_AUTO_TEST_CASE(an_ifc_file_keeps_its_original_path_and_time_and_an_ifczip_does_not) {
    Scratch_Folder folder("load_files_zipped");
    const std::string zipped =
        folder.write_zip("zipped.IFCZIP", "zipped.ifc",
                         read_text(sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc")));
    const std::string upper = folder.write("upper.IFC", read_text(small_building));
    Open_Model open;
    BOOST_TEST_REQUIRE(open.load({upper, zipped}).loaded == 2u);
    const Ifc_File_Node* plain = open.model.files.first_file();
    BOOST_TEST_REQUIRE(plain != nullptr);
    // File records follow the order of the queue, so the zipped file is the next sibling.
    const auto* zip = static_cast<const Ifc_File_Node*>(plain->next_sibling());
    BOOST_TEST_REQUIRE(zip != nullptr);
    BOOST_TEST(plain->original_path.to_utf8() == upper);
    BOOST_TEST(plain->file_time > 0);
    BOOST_TEST(zip->original_path.is_empty());
    BOOST_TEST(zip->file_time == 0);
    BOOST_TEST(plain->index == 0);
    BOOST_TEST(zip->index == 1);
}

BOOST_AUTO_TEST_CASE(commands_pumped_during_a_load_wait_for_the_whole_model) {
    Pumping_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    int pumped = 0;
    int refused = 0;
    int ran = 0;
    bool saw_whole_model = false;
    // Runs while the load is under way. Every pump tries a command that must be refused, but only
    // the first also leaves one to wait, so ran can end at 1 only through that waiting command.
    ui.pump = [&] {
        BOOST_TEST(model.build_state.being_built());
        if (!model.build_state.run_or_refuse([&] { ++ran; })) ++refused;
        if (pumped++ > 0) return;
        const bool now = model.build_state.run_or_wait([&] {
            ++ran;
            // Evaluated when the waiting command finally runs: the build must be over, with tree,
            // file record and geometry all present.
            saw_whole_model = !model.build_state.being_built() && model.first() != nullptr &&
                              model.files.first_file() != nullptr && int(model.geometry_built) == 1;
        });
        BOOST_TEST(!now);
    };
    Ifc_File_Tree pending;
    queue_file(pending, small_building);
    BOOST_TEST(load_files(model, pending, {}).loaded == 1u);
    // With no pump at all, the next check would hold as 0 == 0.
    BOOST_TEST(pumped > 0);
    BOOST_TEST(refused == pumped);
    BOOST_TEST(ran == 1);
    BOOST_TEST(saw_whole_model);
    BOOST_TEST(!model.build_state.being_built());
    BOOST_TEST(!model_is_being_built());
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(model_build_state)

BOOST_AUTO_TEST_CASE(waiting_commands_run_in_order_when_the_outermost_build_ends) {
    Model_Build_State state;
    std::vector<int> order;
    // No build is open, so the command runs at once and the call returns true.
    BOOST_TEST(state.run_or_wait([&] { order.push_back(0); }));
    {
        Model_Build_Scope outer(state);
        {
            Model_Build_Scope inner(state);
            state.run_or_wait([&] { order.push_back(1); });
        }
        // Ending the inner scope neither ends the build nor releases command 1; only the outer
        // scope does.
        BOOST_TEST(state.being_built());
        state.run_or_wait([&] { order.push_back(2); });
        BOOST_TEST(order.size() == 1u);
        BOOST_TEST(model_is_being_built());
    }
    BOOST_TEST((order == std::vector<int>{0, 1, 2}));
    BOOST_TEST(state.waiting() == 0u);
    BOOST_TEST(!model_is_being_built());
}

BOOST_AUTO_TEST_CASE(a_waiting_command_that_builds_makes_later_commands_wait_behind_it) {
    Model_Build_State state;
    std::vector<int> order;
    {
        Model_Build_Scope build(state);
        // The command opens a build of its own, so 3 has to wait, and it lines up behind 2, which
        // was already queued.
        state.run_or_wait([&] {
            Model_Build_Scope its_own(state);
            order.push_back(1);
            state.run_or_wait([&] { order.push_back(3); });
        });
        state.run_or_wait([&] { order.push_back(2); });
    }
    BOOST_TEST((order == std::vector<int>{1, 2, 3}));
}

BOOST_AUTO_TEST_CASE(a_failing_waiting_command_is_shown_and_the_next_still_runs) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Model_Build_State state;
    bool next_ran = false;
    {
        Model_Build_Scope build(state);
        // The throw happens when the build scope ends, not here, and must become one error box
        // without stopping the queue.
        state.run_or_wait([] { throw std::runtime_error("no model"); });
        state.run_or_wait([&] { next_ran = true; });
    }
    BOOST_TEST(next_ran);
    BOOST_TEST(count_calls(ui, "error_box", 0) == 1);
}

BOOST_AUTO_TEST_SUITE_END()
