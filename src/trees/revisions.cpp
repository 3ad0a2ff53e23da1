/*
 * Loads later versions of a file one at a time and hangs each under its base file. The queue loop
 * hands each revision to a loader that reads it into a temporary tree; a callback run on the built
 * tree finds the base, numbers the revision, has it compared and merged, and only then enters it
 * in the model's files. Result codes travel back up unchanged, and the loop stops at the first
 * that is not ok. The placement class at the end serves the storeys view and shares no state with
 * the loading.
 */
#include "trees/revisions.h"

#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_load_services.h"
#include "trees/multiple_parents.h"

#include "core/ifc_config.h"
#include "core/ui_services.h"
#include "model/registry/ifc_entity_table.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"
#include "step/ifc_progress_bar.h"

#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace {

bool same_text(const char16_t* a, const char16_t* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return std::u16string_view(a) == std::u16string_view(b);
}

// A negative number marks a base without revisions: it becomes 0 and the revision gets 1. After
// that the last child decides, so with a last child numbered 2 the next gets 3. This relies on
// revisions being kept in ascending order, and it changes the base even before the comparison has
// run.
int32_t take_revision_number(Ifc_File_Node& base) {
    if (base.revision_number < 0) {
        base.revision_number = 0;
        return 1;
    }
    const auto* last = static_cast<const Ifc_File_Node*>(base.last_child());
    return (last != nullptr ? last->revision_number : base.revision_number) + 1;
}

// The built revision is compared with its base and joins the model.
int attach_revision(Ifc_Tree& model, Ifc_File_Node& revision, Ifc_File_Node* base, Ifc_Tree& tree) {
    Model_Load_Services& services = model_load_services();
    // The project's GlobalId is known only once the revision has been read, so a missing base is
    // looked up here and not before loading.
    if (base == nullptr) {
        auto* root = static_cast<Ifc_Tree_Node*>(tree.first());
        base = find_base_file(model, root != nullptr ? root->find_project() : nullptr);
    }
    if (base == nullptr) return model_load_cancelled;
    tree.make_current();
    services.build_group_trees(tree);
    current_entity_table = nullptr;
    const int32_t number = take_revision_number(*base);
    revision.revision_number = number;
    Ifc_Tree_Node* prepared = services.compare_revision(model, *base, tree, number);
    check_unreferenced_items(tree, true);
    if (prepared != nullptr) services.set_default_expansion(*prepared);
    if (main_config != nullptr && main_config->tree == CTT_STRUCTURE) main_config->tree = CTT_STOREY;
    model.storey_merge = storey_merge_revisions;
    model.has_classifications |= tree.has_classifications;
    model.colour_conflicts |= tree.colour_conflicts;
    // Entered only after the comparison, which goes through the base's existing revisions: entered
    // earlier, this one would be among its own candidates.
    model.files.insert(&revision, base);
    revision.link_project();
    model.rebuild_node_table();
    services.set_current_file_path(revision.file.path);
    return model_load_ok;
}

} // namespace

int add_file_with_revisions(Ifc_Tree& model, Ifc_File_Node* file, const Model_Load_Options& options) {
    if (file == nullptr) return model_load_failed;
    if (file->first_child() == nullptr) {
        model.files.insert(file);
        return model_load_ok;
    }
    Ifc_File_Tree queue;
    // The storeys view must know the base file before its revisions are compared with it.
    model_load_services().build_group_trees(model);
    // The children are unlinked before the file is inserted; left in place, they would enter the
    // model's files along with it without having been loaded.
    while (Smp_Node* child = file->first_child()) {
        child->unlink();
        queue.add(child);
    }
    model.files.insert(file);
    return load_revisions(model, queue, file, options);
}

int load_revisions(Ifc_Tree& model, Ifc_File_Tree& queue, Ifc_File_Node* base,
                   const Model_Load_Options& options) {
    Model_Build_Scope building(model.build_state);
    Ifc_Progress_Bar progress;
    int shown = 1;
    while (Ifc_File_Node* next = queue.take_first()) {
        // Owns the record until the release below, so a duplicate, a failure or a cancel deletes
        // it on leaving the loop body.
        std::unique_ptr<Ifc_File_Node> revision(next);
        if (model.files.contains(*revision)) {
            show_warning(message_revision_already_exists, revision->display_name);
            continue;
        }
        // Counts only the files really read: of three queued with the second already present, the
        // numbers shown are 1 and 2.
        progress.show_reading_file(shown++, revision->file.path);
        int result = model_load_failed;
        try {
            result = add_revision(model, *revision, base, options);
        } catch (const std::exception&) {
            result = model_load_failed;
        }
        if (result != model_load_ok) return result;
        revision.release(); // the model's files hold it
    }
    return model_load_ok;
}

int add_revision(Ifc_Tree& model, Ifc_File_Node& revision, Ifc_File_Node* base,
                 const Model_Load_Options& options) {
    model_load_services().log_user_action("open add revision: ", revision.file.path);
    Model_Build_Scope building(model.build_state);
    Model_Load_Options revision_options = options;
    revision_options.is_model = false;
    int result = model_load_failed;
    {
        // The inner block ends this tree's life before the model is made current again; what is to
        // survive must have been merged into the model by the callback.
        Ifc_Tree tree;
        result = load_file_into_tree(model, revision, tree, revision_options, [&](Ifc_Tree& built) {
            return attach_revision(model, revision, base, built);
        });
    }
    model.make_current();
    // The temporary tree is gone by now, so a root kept after a failure could point into it.
    if (result != model_load_ok) revision.root = nullptr;
    return result;
}

Ifc_File_Node* find_base_file(Ifc_Tree& model, const Ifc_Project* project) {
    Ifc_File_Node* first = model.files.first_file();
    // A lone file is taken without comparing GlobalIds, and an empty model gives null.
    if (first == nullptr || first->next_sibling() == nullptr) return first;
    std::vector<Ifc_File_Node*> candidates;
    const char16_t* id = project != nullptr ? project->get_global_id() : nullptr;
    for (Smp_Node* n = first; n != nullptr; n = n->next_sibling()) {
        auto* file = static_cast<Ifc_File_Node*>(n);
        const Ifc_Project* other = file->find_project();
        if (id != nullptr && other != nullptr && same_text(other->get_global_id(), id))
            candidates.push_back(file);
    }
    // Two files sharing the GlobalId are as undecided as none: both cases, and a project without
    // an id, go to the user's choice.
    if (candidates.size() == 1) return candidates.front();
    return model_load_services().choose_base_file(model);
}

Smp_Node* Revision_Placement::view_node_of(const Ifc_Tree_Node* tree_node) const {
    const auto found = placed_.find(tree_node);
    return found != placed_.end() ? found->second : nullptr;
}

// The older product has to be placed first for the pair to stand together: with A and B in the
// view, a changed A lands between them, under the parent of the old A, whatever parent was passed.
void Revision_Placement::place(Smp_Node& parent, const Ifc_Tree_Node& tree_node, Smp_Node* view_node) {
    if (view_node == nullptr) return;
    record(&tree_node, view_node);
    const Ifc_Product* product = tree_node.get_product();
    constexpr uint16_t newer_side = revision_geometry_new | revision_material_new | revision_properties_new;
    Smp_Node* counterpart = nullptr;
    // The marks are tested as well as the link, because an unchanged product also points back to
    // its previous version.
    if (product != nullptr && (product->revision_state & newer_side) != 0 &&
        product->previous_revision != nullptr)
        counterpart = view_node_of(product->previous_revision->tree_node);
    if (counterpart != nullptr && counterpart->parent() != nullptr)
        counterpart->insert_after(view_node);
    else
        parent.add_child(view_node);
}
