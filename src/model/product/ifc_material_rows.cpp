// The property-panel rows of a material layer and of the material it is made of.
#include "model/registry/ifc_attribute_rows.h"
#include "model/product/ifc_materials.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"

#include "platform/unicode_string.h"

namespace {

// The set's name starts with U+009D, which sorts it after the rows of the layer.
constexpr const char16_t* material_set_name = u"\u009DMaterial";

void add_material_set(Ifc_Tree_Node* target, int type_code, const Ifc_Material& material) {
    Ifc_Tree_Node* set = new_property_set_node(type_code, UnicodeString(material_set_name), property_set_from_file);
    if (set == nullptr) return;
    target->add_child(set);
    add_nonempty_text_row(set, u"Name", material.Name);
    add_nonempty_text_row(set, u"Description", material.Description);
    add_nonempty_text_row(set, u"Category", material.Category);
    if (const Ifc_Tree_Node* own = material.get_tree_node())
        for (Smp_Node* c = own->first_child(); c != nullptr; c = c->next_sibling())
            set->add_child(new Ifc_Tree_Node(*static_cast<Ifc_Tree_Node*>(c)));
}

} // namespace

void Ifc_Material_Layer::fill_property_panel(Ifc_Tree_Node* node) {
    Ifc_Tree_Node* target = node != nullptr ? node : open_element_specific_node(tree_node_);
    add_optional_length_row(target, u"LayerThickness", LayerThickness);
    add_optional_bool_row(target, u"IsVentilated", IsVentilated);
    add_nonempty_text_row(target, u"Category", Category);
    add_optional_int_row(target, u"Priority", Priority);
    if (Material != nullptr) add_material_set(target, type_code, *Material);
    if (node == nullptr) close_element_specific_node(tree_node_);
}
