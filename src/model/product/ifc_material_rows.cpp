// The property-panel rows of a material layer and of the material it is made of.
#include "model/registry/ifc_attribute_rows.h"
#include "model/product/ifc_materials.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"

#include "core/subtree_count.h"
#include "platform/unicode_string.h"

#include <cstddef>

namespace {

// The set's name starts with U+009D, which sorts it after the rows of the layer.
constexpr const char16_t* material_set_name = u"\u009DMaterial";

// The copies this thread's layers may still make, while a Material_Rows_Bound lives.
struct Rows_Bound_State {
    bool active = false;
    std::size_t left = 0;
    std::size_t left_out = 0;
};
thread_local Rows_Bound_State rows_bound;

// Copies of the material's own children (its property sets) under set, each whole or not at all,
// while the budget lasts; those left out are counted in left_out.
void copy_material_children(Ifc_Tree_Node* set, const Ifc_Tree_Node& own, std::size_t& budget,
                            std::size_t& left_out) {
    for (Smp_Node* c = own.first_child(); c != nullptr; c = c->next_sibling()) {
        const std::size_t nodes = subtree_count_up_to(*c, budget);
        if (nodes > budget) {
            ++left_out;
            continue;
        }
        budget -= nodes;
        set->add_child(new Ifc_Tree_Node(*static_cast<Ifc_Tree_Node*>(c)));
    }
}

void add_material_set(Ifc_Tree_Node* target, int type_code, const Ifc_Material& material) {
    Ifc_Tree_Node* set = new_property_set_node(type_code, UnicodeString(material_set_name), property_set_from_file);
    if (set == nullptr) return;
    target->add_child(set);
    add_nonempty_text_row(set, u"Name", material.Name);
    add_nonempty_text_row(set, u"Description", material.Description);
    add_nonempty_text_row(set, u"Category", material.Category);
    const Ifc_Tree_Node* own = material.get_tree_node();
    if (own == nullptr) return;
    if (rows_bound.active) {
        copy_material_children(set, *own, rows_bound.left, rows_bound.left_out);
        return;
    }
    std::size_t budget = least_material_row_copies;
    std::size_t left_out = 0;
    copy_material_children(set, *own, budget, left_out);
}

} // namespace

Material_Rows_Bound::Material_Rows_Bound(std::size_t nodes) {
    rows_bound = {true, nodes, 0};
}

Material_Rows_Bound::~Material_Rows_Bound() {
    rows_bound = {};
}

std::size_t Material_Rows_Bound::left() const {
    return rows_bound.left;
}

std::size_t Material_Rows_Bound::left_out() const {
    return rows_bound.left_out;
}

void Ifc_Material_Layer::fill_property_panel(Ifc_Tree_Node* node) {
    Ifc_Tree_Node* target = node != nullptr ? node : open_element_specific_node(tree_node_);
    add_optional_length_row(target, u"LayerThickness", LayerThickness);
    add_optional_bool_row(target, u"IsVentilated", IsVentilated);
    add_nonempty_text_row(target, u"Category", Category);
    add_optional_int_row(target, u"Priority", Priority);
    if (Material != nullptr) add_material_set(target, type_code, *Material);
    if (node == nullptr) close_element_specific_node(tree_node_);
}
