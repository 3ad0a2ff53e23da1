// Revisions of a loaded file: numbering, the revision mode of the model, revisions that are
// already there, a base that cannot be found, and where the storeys view puts changed products.
#include "trees_test_support.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/revisions.h"

#include "core/ifc_config.h"
#include "geometry/solid.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <memory>
#include <string>

using namespace trees_test;

namespace {

// Loads IFC files into an Ifc_Tree, hangs revisions under them and checks the file nodes, project
// roots, return codes and recorded warnings; the second suite checks where view nodes are placed,
// on hand-made products without any file. Most loading tests go through Revision_Model, which
// fills a temporary Ifc_File_Tree and passes it to load_files or load_revisions. A base has to be
// loaded before a revision can be added to it, and both then share one model. Counts and ids taken
// before an add are compared with those after it.
const std::string rev_1 = sample("opensourceBIM-TestFiles/compare_by_name_rev_1.ifc");
const std::string rev_2 = sample("opensourceBIM-TestFiles/compare_by_name_rev_2.ifc");

// The settings object of the program for one test, in a scratch file.
struct Settings {
    // Swaps the global main_config for this object's own config. The old pointer has to be saved
    // before it is overwritten, or the destructor would have nothing to restore.
    explicit Settings(const Scratch_Folder& folder)
        : config(UnicodeString::from_utf8(folder.file("main.cfg"))) {
        saved = main_config;
        main_config = &config;
    }
    // Runs before config is destroyed, so main_config does not outlive its target. It also runs
    // when a failed BOOST_TEST_REQUIRE unwinds the test, which keeps later tests on the earlier
    // settings.
    ~Settings() { main_config = saved; }
    Ifc_Config config;
    Ifc_Config* saved = nullptr;
};

struct Revision_Model {
    Revision_Model() : scope(ui) {}
    // Returns the number of files loaded, not a status code: two good paths give 2.
    uint32_t load(const std::vector<std::string>& paths) {
        Ifc_File_Tree pending;
        for (const std::string& path : paths)
            queue_file(pending, path);
        return load_files(model, pending, {}).loaded;
    }
    // Each pair is a path and the name to queue it under. The whole queue yields a single status,
    // so a test that needs to know what happened to one revision looks at the base's children or
    // the recorded calls.
    int add_revisions(const std::vector<std::pair<std::string, const char*>>& revisions,
                      Ifc_File_Node* base) {
        Ifc_File_Tree queue;
        for (const auto& [path, name] : revisions)
            queue_file(queue, path, name);
        return load_revisions(model, queue, base, {});
    }
    // The order of these members matters: scope is built from ui, and model, declared last, is
    // destroyed first, while the recording services are still in place.
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope;
    Ifc_Tree model;
};

// Sums the solids of walls from root, which must not be null, down to its last descendant. The
// type is matched exactly, so a product typed IfcWall adds nothing.
double wall_volume(Ifc_Tree_Node* root) {
    double total = 0;
    // A base and its revision lie in the same model, so the walk needs this end to avoid running
    // on into the next project. It is tested after a node is handled, so the last node is counted
    // too.
    const Smp_Node* end = root->last_descendant();
    for (Smp_Node* n = root;; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        if (Ifc_Product* p = node->get_product(); p != nullptr && node->type_code == IfcWallStandardCase)
            for (auto& solid : p->solids) {
                uint8_t doubtful = 0;
                total += solid->volume(doubtful);
            }
        if (n == end) break;
    }
    return total;
}

} // namespace

BOOST_AUTO_TEST_SUITE(revisions)

BOOST_AUTO_TEST_CASE(the_revision_pair_loads_as_a_file_and_its_revision) {
    Scratch_Folder folder("revision_pair");
    Settings settings(folder);
    // Starts from a different tree setting, so that the check for CTT_STOREY below proves the add
    // switched it.
    settings.config.tree = CTT_STRUCTURE;
    Revision_Model open;
    BOOST_TEST_REQUIRE(open.load({rev_1}) == 1u);
    // Taken before the add, because the revision's ids continue from here: if the highest is 500,
    // the revision's project gets 501.
    const int32_t highest = int32_t(open.model.highest_id());
    Ifc_File_Node* base = open.model.files.first_file();
    BOOST_TEST_REQUIRE(base != nullptr);
    // A file without revisions has -1; it becomes 0 once it serves as a base.
    BOOST_TEST(base->revision_number == -1);
    BOOST_TEST(open.add_revisions({{rev_2, ""}}, base) == model_load_ok);

    BOOST_TEST(base->revision_number == 0);
    const auto* revision = static_cast<Ifc_File_Node*>(base->first_child());
    BOOST_TEST_REQUIRE(revision != nullptr);
    BOOST_TEST(revision->revision_number == 1);
    BOOST_TEST(revision->is_revision());
    BOOST_TEST(base->latest_revision() == revision);
    BOOST_TEST(open.model.files.has_revisions);
    BOOST_TEST(open.model.storey_merge == storey_merge_revisions);
    BOOST_TEST(settings.config.tree == CTT_STOREY);

    const std::vector<Ifc_Tree_Node*> roots = nodes_of_type(open.model, IfcProject);
    BOOST_TEST_REQUIRE(roots.size() == 2u);
    BOOST_TEST(base->root == roots[0]);
    BOOST_TEST(revision->root == roots[1]);
    BOOST_TEST(revision->find_project()->first_id == highest + 1);
    // The revision's wall is half as high.
    const double before = wall_volume(roots[0]);
    const double after = wall_volume(roots[1]);
    BOOST_TEST(before > 0);
    BOOST_TEST(after > 0);
    BOOST_TEST(after < before);
    BOOST_TEST(count_calls(open.ui, "show_warning", message_files_failed) == 0);
}

BOOST_AUTO_TEST_CASE(a_revision_already_loaded_is_no_failure_and_the_next_gets_number_2) {
    Revision_Model open;
    BOOST_TEST_REQUIRE(open.load({rev_1}) == 1u);
    Ifc_File_Node* base = open.model.files.first_file();
    BOOST_TEST_REQUIRE(open.add_revisions({{rev_2, ""}}, base) == model_load_ok);
    // Forgets the calls of the first add, so the count below belongs to the repeated one alone.
    open.ui.clear_calls();
    BOOST_TEST(open.add_revisions({{rev_2, ""}}, base) == model_load_ok);
    BOOST_TEST(count_calls(open.ui, "show_warning", message_revision_already_exists) == 1);
    BOOST_TEST(base->child_count() == 1);
    // The same path under another name is accepted as a further revision, so the path alone does
    // not make a duplicate.
    BOOST_TEST(open.add_revisions({{rev_2, "again"}}, base) == model_load_ok);
    BOOST_TEST_REQUIRE(base->child_count() == 2);
    BOOST_TEST(static_cast<Ifc_File_Node*>(base->last_child())->revision_number == 2);
    // Files and revisions are numbered in tree order.
    BOOST_TEST(base->index == 0);
    BOOST_TEST(static_cast<Ifc_File_Node*>(base->last_child())->index == 2);
}

BOOST_AUTO_TEST_CASE(revisions_queued_under_a_file_are_loaded_with_it) {
    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    Ifc_Tree model;
    Ifc_File_Tree pending;
    // Queued by hand because Revision_Model::load only queues files at the top level, while here
    // the second file needs the first as its parent.
    Ifc_File_Node* file = queue_file(pending, rev_1);
    queue_file(pending, rev_2, "", file);
    const Load_Files_Result result = load_files(model, pending, {});
    // Only the base is counted as loaded, although the model ends up with two top-level nodes.
    BOOST_TEST(result.loaded == 1u);
    BOOST_TEST(result.failed == 0u);
    BOOST_TEST_REQUIRE(model.files.first_file() != nullptr);
    BOOST_TEST(model.files.first_file()->child_count() == 1);
    BOOST_TEST(top_level_count(model) == 2);
}

BOOST_AUTO_TEST_CASE(the_base_of_a_revision_is_the_file_of_its_project) {
    Revision_Model open;
    // The unrelated building comes first, so simply taking the first loaded file as the base would
    // fail the path check at the end.
    BOOST_TEST_REQUIRE(open.load({repository_file("samples/small_building.ifc"), rev_1}) == 2u);
    // Owned here until the add succeeds; if the requirement below fails, the unique_ptr still
    // frees the node.
    auto revision = std::make_unique<Ifc_File_Node>(UnicodeString::from_utf8(rev_2));
    BOOST_TEST_REQUIRE(add_revision(open.model, *revision, nullptr, {}) == model_load_ok);
    Ifc_File_Node* added = revision.release(); // the model's files hold it now
    const auto* base = static_cast<Ifc_File_Node*>(added->parent());
    BOOST_TEST_REQUIRE(base != nullptr);
    BOOST_TEST(base->file.path.to_utf8() == rev_1);
}

BOOST_AUTO_TEST_CASE(a_revision_of_no_loaded_project_is_a_cancel_that_changes_nothing) {
    Scratch_Folder folder("revision_without_base");
    std::string other = read_text(repository_file("samples/small_building.ifc"));
    // Swaps the first occurrence of the id for another of the same 22 characters. If the sample no
    // longer held it, find would return npos and replace would throw std::out_of_range.
    other.replace(other.find("2Xj8ZrZ0nB8fKq2b8d0001"), 22, "2Xj8ZrZ0nB8fKq2b8dFFFF");
    Revision_Model open;
    BOOST_TEST_REQUIRE(
        open.load({repository_file("samples/small_building.ifc"), folder.write("other.ifc", other)}) == 2u);
    const uint32_t entities = open.model.entities.count();
    open.ui.clear_calls();
    // A cancelled add leaves the node with its caller, so it can live on the stack; the null
    // parent checked below confirms it was not hung into the model's files.
    Ifc_File_Node revision(UnicodeString::from_utf8(rev_2));
    BOOST_TEST(add_revision(open.model, revision, nullptr, {}) == model_load_cancelled);
    BOOST_TEST((revision.parent() == nullptr));
    BOOST_TEST((revision.root == nullptr));
    BOOST_TEST(open.model.files.first_file()->child_count() == 0);
    BOOST_TEST(top_level_count(open.model) == 2);
    BOOST_TEST(open.model.entities.count() == entities);
    BOOST_TEST(open.model.storey_merge == 5);
    for (const Ui_Call& call : open.ui.calls())
        BOOST_TEST(call.kind != "show_warning");
}

BOOST_AUTO_TEST_SUITE_END()

BOOST_AUTO_TEST_SUITE(revision_placement)

struct Placed_Pair {
    // Links an older and a newer product in both directions, each with its own tree node, and
    // marks the newer as having new geometry.
    Placed_Pair() {
        older_node.entity = older;
        older->tree_node = &older_node;
        newer_node.entity = newer;
        newer->tree_node = &newer_node;
        newer->previous_revision = older;
        older->next_revision = newer;
        newer->revision_state = revision_geometry_new;
    }
    // Cuts the links before anything is deleted, so neither product is left pointing at a deleted
    // counterpart, nor a node at a deleted product. The nodes are members and outlive both
    // deletes.
    ~Placed_Pair() {
        older_node.entity = nullptr;
        newer_node.entity = nullptr;
        older->next_revision = nullptr;
        newer->previous_revision = nullptr;
        delete newer;
        delete older;
    }
    Ifc_Product* older = new Ifc_Product();
    Ifc_Product* newer = new Ifc_Product();
    Ifc_Tree_Node older_node{1, IfcWall};
    Ifc_Tree_Node newer_node{2, IfcWall};
    Smp_Tree view;
    // Has to follow view, whose add is called by this initialiser.
    Smp_Node* storey = view.add(new Smp_Node());
};

BOOST_AUTO_TEST_CASE(a_changed_product_goes_right_after_its_counterpart) {
    Placed_Pair pair;
    Revision_Placement placement;
    auto* older_view = new Smp_Node();
    placement.place(*pair.storey, pair.older_node, older_view);
    // A later sibling makes the order telling: appending would give older, other, newer, whereas
    // the expected order is older, newer, other.
    pair.storey->add_child(new Smp_Node());
    auto* newer_view = new Smp_Node();
    placement.place(*pair.storey, pair.newer_node, newer_view);
    BOOST_TEST(older_view->next_sibling() == newer_view);
    BOOST_TEST(placement.view_node_of(&pair.newer_node) == newer_view);
}

BOOST_AUTO_TEST_CASE(a_changed_product_whose_counterpart_is_not_shown_is_still_added) {
    Placed_Pair pair;
    Revision_Placement placement;
    auto* newer_view = new Smp_Node();
    // The older product was never placed, so there is no view node to go after, and the new one
    // has to land under the storey all the same.
    placement.place(*pair.storey, pair.newer_node, newer_view);
    BOOST_TEST(newer_view->parent() == pair.storey);
    BOOST_TEST(newer_view->tree() == &pair.view);
}

BOOST_AUTO_TEST_SUITE_END()
