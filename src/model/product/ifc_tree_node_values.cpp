// The values a tree node reads and writes on its entity for the grids and the plug-in interface.
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_tree_node.h"

#include "core/strings_pool.h"
#include "platform/unicode_string.h"

namespace {

// A null text or a missing current pool both give null, so the two setters below then leave the
// entity without a name or description instead of keeping the old one.
Pooled_Text interned(const char16_t* text) {
    if (text == nullptr || current_strings_pool == nullptr) return nullptr;
    return current_strings_pool->add(text);
}

} // namespace

void Ifc_Tree_Node::set_name(const char16_t* text) {
    // The cast does the filtering: a null entity or one without a root part yields null here and
    // nothing is written.
    if (auto* root = dynamic_cast<Ifc_Root*>(entity)) root->name = interned(text);
}

void Ifc_Tree_Node::set_description(const char16_t* text) {
    if (auto* root = dynamic_cast<Ifc_Root*>(entity)) root->description = interned(text);
}

void Ifc_Tree_Node::get_display_text(UnicodeString& out) const {
    out = UnicodeString();
    if (entity != nullptr) entity->get_display_text(out);
}

const char* Ifc_Tree_Node::get_unit_text(Ifc_Project* project) const {
    if (entity == nullptr) return nullptr;
    if (project == nullptr) project = find_project();
    if (project == nullptr) return nullptr;
    // The length scale is shared state, so it must be set before the entity is asked. It is not
    // put back afterwards: the project used here stays the current one.
    project->set_current_length_scale();
    return entity->get_unit_text(project);
}

double Ifc_Tree_Node::get_thickness() const {
    // Without an entity the project search is skipped. The resulting 0 cannot be told from a real
    // thickness of 0.
    const Ifc_Project* project = entity != nullptr ? find_project() : nullptr;
    if (project == nullptr) return 0;
    project->set_current_length_scale();
    return entity->get_thickness();
}

int Ifc_Tree_Node::get_int_value() const {
    // The number is whatever the entity returns from get_is_ventilated; a node without entity
    // reads as 0.
    return entity != nullptr ? entity->get_is_ventilated() : 0;
}

bool Ifc_Tree_Node::is_element_type() const {
    return entity != nullptr && entity->is_element_type();
}

bool Ifc_Tree_Node::is_property_set_definition() const {
    return entity != nullptr && entity->is_property_set_definition();
}

uint64_t Ifc_Tree_Node::get_object_id() const {
    return entity != nullptr ? entity->get_object_id() : 0;
}

void Ifc_Tree_Node::set_object_id(uint64_t object_id) {
    if (entity != nullptr) entity->set_object_id(object_id);
}
