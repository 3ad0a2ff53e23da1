// The exports that give the classification systems of the model, their
// references and the references of an object, and the placement of the loaded
// files with the model's coordinate offset and the user's coordinate centre.
// Classification and reference handles are entities; each one written is entered
// into the registry and taken back only while its entity is still the model's.
#include "plugins/plugin_api.h"

#include "model/core/ifc_placements.h"
#include "model/product/ifc_classifications.h"
#include "model/product/ifc_tree_node.h"
#include "plugins/detail/api_calls.h"
#include "plugins/detail/model_handles.h"
#include "plugins/generated/api_operations.h"
#include "render/ifc_renderer.h"
#include "trees/ifc_tree.h"
#include "trees/lay_tree.h"

#include "step/generated/ifc_entity_types.h"

#include <vector>

namespace plugin {

namespace {

// Collects the direct children by following the sibling links from the first child; grandchildren
// are not visited. A null node gives an empty list, so get_classification_references can pass the
// result of classification_root on without a test of its own.
std::vector<Lay_Tree_Node*> classification_children(const Lay_Tree_Node* node) {
    std::vector<Lay_Tree_Node*> out;
    for (Lay_Tree_Node* c = node != nullptr ? node->first_lay_child() : nullptr; c != nullptr;
         c = c->next_lay_sibling())
        out.push_back(c);
    return out;
}

// Null when no layer trees are open as well as when they have no classifications root; the callers
// answer 0 for both.
const Lay_Tree_Node* classification_root(const Plugin& p) {
    const Lay_Tree* trees = open_layer_trees(p);
    return trees != nullptr ? trees->classifications_root : nullptr;
}

// The static_cast is valid only because type_code is compared first. Null and entities of another
// type both come out as null, so a tree node's object or a looked-up handle can be passed in
// directly.
const Ifc_Classification* as_classification(const Ifc_Node* e) {
    return e != nullptr && e->type_code == IfcClassification ? static_cast<const Ifc_Classification*>(e)
                                                             : nullptr;
}

const Ifc_Classification_Reference* as_reference(const Ifc_Node* e) {
    return e != nullptr && e->type_code == IfcClassificationReference
               ? static_cast<const Ifc_Classification_Reference*>(e)
               : nullptr;
}

// The record's first field is the entity's own address, which the plug-in later passes back as a
// handle. It is entered here, as the record is built, so that get_classification_data can find it
// again. Name and Edition go out as the entity holds them, null included.
Classification_Info classification_record(Plugin& p, const Ifc_Classification& c) {
    p.container->handles.enter(Handle_Kind::classification, &c, 0);
    return Classification_Info{&c,     c.Source,      c.Edition,  c.EditionDate,
                               c.Name, c.Description, c.Location, nullptr};
}

// Two addresses leave in this record, the reference and its ReferencedSource, so both are entered.
// They share the kind used for classifications: the registry's kind does not tell the two apart,
// and as_classification or as_reference has to do so after the lookup.
Classification_Reference_Info reference_record(Plugin& p, const Ifc_Classification_Reference& r) {
    Handle_Registry& handles = p.container->handles;
    handles.enter(Handle_Kind::classification, &r, 0);
    handles.enter(Handle_Kind::classification, r.ReferencedSource, 0);
    return Classification_Reference_Info{&r,     r.ReferencedSource, r.Location, r.Identification,
                                         r.Name, r.Description,      nullptr};
}

// The name plug-ins give a classification by: its Name, and " - " and its Edition
// when that is not empty.
UnicodeString classification_text(const Ifc_Classification& c) {
    // A null Name counts as empty text. Name "Walls" with Edition "2" gives "Walls - 2"; with a
    // null or empty Edition it stays "Walls"; a null Name with Edition "2" gives " - 2".
    UnicodeString text(c.Name != nullptr ? c.Name : u"");
    if (c.Edition != nullptr && c.Edition[0] != 0) text = UnicodeString(text.str() + u" - " + c.Edition);
    return text;
}

// The cast is unchecked, so first must come from a list that holds nothing but Ifc_File_Node. The
// order of out is the order of the list's links.
void files_in_order(const Smp_Node* first, std::vector<const Ifc_File_Node*>& out) {
    for (const Smp_Node* n = first; n != nullptr; n = n->next())
        out.push_back(static_cast<const Ifc_File_Node*>(n));
}

} // namespace

} // namespace plugin

using namespace plugin;

std::int32_t get_classifications(PluginHolder* h, Classification_Info* out, std::int32_t max) {
    // The exports here share this form: the lambda captures nothing, and the caller's arguments,
    // listed after it, reach it as parameters through marshalled.
    return marshalled<std::int32_t>(
        api_op::get_classifications, h,
        [](Plugin& p, Classification_Info* o, std::int32_t m) -> std::int32_t {
            // Tested before the model is looked at; a refusal answers 0, the same as a model
            // without classifications.
            if (!list_room(p, "get_classifications", o, m)) return 0;
            const Lay_Tree_Node* root = classification_root(p);
            if (root == nullptr) return 0;
            std::int32_t n = 0;
            // The whole list is gathered first because its size is needed for the room test, which
            // has to pass before the first record is written.
            const std::vector<Lay_Tree_Node*> list = classification_children(root);
            // At most one record for each of the first m children.
            if (!filled_room(p, "get_classifications", o, m, list.size())) return 0;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const Ifc_Classification* c = as_classification(list[i]->object);
                if (o == nullptr) {
                    n += list[i]->kind == KV_Classifications && list[i]->object != nullptr ? 1 : 0;
                    continue;
                }
                // The limit is held against the child's index, not against the records written. As
                // n never exceeds i, o[n] stays inside the m records the caller gave.
                if (static_cast<std::int32_t>(i) >= m) break;
                if (c != nullptr) o[n++] = classification_record(p, *c);
            }
            return n;
        },
        out, max);
}

// Finds the classification by the exact text classification_text builds, case included. The first
// match answers, so a second classification with the same Name and Edition is not reached. A null
// or unmatched name answers 0, as does a classification without references.
std::int32_t get_classification_references(PluginHolder* h, const char16_t* classification,
                                           Classification_Reference_Info* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_classification_references, h,
        [](Plugin& p, const char16_t* name, Classification_Reference_Info* o,
           std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_classification_references", o, m)) return 0;
            if (name == nullptr) return 0;
            for (const Lay_Tree_Node* child : classification_children(classification_root(p))) {
                const Ifc_Classification* c = as_classification(child->object);
                if (c == nullptr || classification_text(*c).view() != std::u16string_view(name)) continue;
                const std::vector<Lay_Tree_Node*> references = classification_children(child);
                // Counts the children before as_reference sorts them, so the fill that follows may
                // return fewer records than this, but not more.
                if (o == nullptr) return static_cast<std::int32_t>(references.size());
                if (!filled_room(p, "get_classification_references", o, m, references.size())) return 0;
                std::int32_t n = 0;
                // Looks at the first m children and closes the gaps: with m = 3 and a second child
                // that is no reference, the records go to o[0] and o[1] and the answer is 2.
                for (std::size_t i = 0; i < references.size() && static_cast<std::int32_t>(i) < m; ++i)
                    if (const Ifc_Classification_Reference* r = as_reference(references[i]->object))
                        o[n++] = reference_record(p, *r);
                return n;
            }
            return 0;
        },
        classification, out, max);
}

std::int32_t get_object_classification_references(PluginHolder* h, std::uint64_t id,
                                                  Classification_Reference_Info* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_object_classification_references, h,
        [](Plugin& p, std::uint64_t object, Classification_Reference_Info* o,
           std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_object_classification_references", o, m)) return 0;
            const Ifc_Tree_Node* node = p.container->find_object(object);
            const Dptr_vct<std::uint32_t>* ids =
                node != nullptr ? node->get_classification_references() : nullptr;
            Ifc_Tree_Base* model = open_model(p);
            if (ids == nullptr || model == nullptr) return 0;
            // Filtered before anything is counted, so the number answered and the records written
            // come from the same list.
            std::vector<const Ifc_Classification_Reference*> references;
            for (std::uint32_t i = 0; i < ids->count(); ++i) {
                const std::uint32_t rid = (*ids)[i];
                // The ids are indexes into the model's entities. One past the end becomes null,
                // which as_reference drops like an entity of another type.
                const Ifc_Node* e = rid < model->entities.count()
                                        ? model->entities.at(static_cast<std::int32_t>(rid))
                                        : nullptr;
                if (const Ifc_Classification_Reference* r = as_reference(e)) references.push_back(r);
            }
            const std::int32_t n = written_count(references.size(), o, m);
            if (!filled_room(p, "get_object_classification_references", o, m, static_cast<std::uint64_t>(n)))
                return 0;
            // With a null o the loop does not run and n alone is the answer. n also indexes
            // references, so it must not exceed their number.
            for (std::int32_t i = 0; o != nullptr && i < n; ++i)
                o[i] = reference_record(p, *references[static_cast<std::size_t>(i)]);
            return n;
        },
        id, out, max);
}

std::uint8_t get_classification_data(PluginHolder* h, const void* classification, Classification_Info* out) {
    return marshalled<std::uint8_t>(
        api_op::get_classification_data, h,
        [](Plugin& p, const void* handle, Classification_Info* o) -> std::uint8_t {
            if (!writable_record(p, "get_classification_data", "the classification", o)) return 0;
            // A reference's handle is entered under this same kind, so it can pass the lookup;
            // as_classification then turns it away and the answer is 0.
            const Ifc_Classification* c = as_classification(live_entity_told(
                p, "get_classification_data", Handle_Kind::classification, handle_of(handle)));
            if (c == nullptr) return 0;
            // With a null o nothing is written and the answer is still 1: it says that the handle
            // stands for a classification of the model.
            if (o != nullptr) *o = classification_record(p, *c);
            return 1;
        },
        classification, out);
}

std::uint8_t get_classification_reference_data(PluginHolder* h, const void* reference,
                                               Classification_Reference_Info* out) {
    return marshalled<std::uint8_t>(
        api_op::get_classification_reference_data, h,
        [](Plugin& p, const void* handle, Classification_Reference_Info* o) -> std::uint8_t {
            if (!writable_record(p, "get_classification_reference_data", "the reference", o)) return 0;
            const Ifc_Classification_Reference* r = as_reference(live_entity_told(
                p, "get_classification_reference_data", Handle_Kind::classification, handle_of(handle)));
            if (r == nullptr) return 0;
            // Building the record also enters the ReferencedSource, so the plug-in can use that
            // handle next without having listed the classifications.
            if (o != nullptr) *o = reference_record(p, *r);
            return 1;
        },
        reference, out);
}

std::int32_t get_projects_offsets(PluginHolder* h, Project_Offset* out, std::int32_t max) {
    return marshalled<std::int32_t>(
        api_op::get_projects_offsets, h,
        [](Plugin& p, Project_Offset* o, std::int32_t m) -> std::int32_t {
            if (!list_room(p, "get_projects_offsets", o, m)) return 0;
            // An open model that is not an Ifc_Tree has no list of files to walk and answers 0, as
            // no model does.
            const auto* model = dynamic_cast<const Ifc_Tree*>(open_model(p));
            if (model == nullptr) return 0;
            std::vector<const Ifc_File_Node*> files;
            files_in_order(model->files.first(), files);
            const std::int32_t n = written_count(files.size(), o, m);
            if (!filled_room(p, "get_projects_offsets", o, m, static_cast<std::uint64_t>(n))) return 0;
            for (std::int32_t i = 0; o != nullptr && i < n; ++i) {
                const Ifc_File_Node* f = files[static_cast<std::size_t>(i)];
                // A file without a root keeps its place with object id 0, so record i is the i-th
                // file of the list. The position is copied without conversion.
                o[i] = Project_Offset{f->root != nullptr ? f->root->get_object_id() : 0,
                                      {f->position_mm.x, f->position_mm.y, f->position_mm.z}};
            }
            return n;
        },
        out, max);
}

void get_project_and_coordinate_center(PluginHolder* h, double* offset, double* centre) {
    marshalled<void>(
        api_op::get_project_and_coordinate_center, h,
        [](Plugin& p, double* a, double* b) {
            // Each array takes three doubles. Both are tested before either is written, so a
            // refusal of the centre leaves the offset untouched too.
            if (!writable_record(p, "get_project_and_coordinate_center", "the offset", a, 3 * sizeof *a) ||
                !writable_record(p, "get_project_and_coordinate_center", "the centre", b, 3 * sizeof *b))
                return;
            if (a != nullptr)
                a[0] = coordinate_offset.x, a[1] = coordinate_offset.y, a[2] = coordinate_offset.z;
            const IfcRenderer* view = view_of(p);
            // The offset above needs no view, but the centre does: without one, b keeps what the
            // caller had in it. The call returns nothing to tell this by, so a caller should set
            // the array beforehand.
            if (b != nullptr && view != nullptr) {
                const OpenGL::Vector3d& c = view->coordinate_origin();
                b[0] = c.x, b[1] = c.y, b[2] = c.z;
            }
        },
        offset, centre);
}
