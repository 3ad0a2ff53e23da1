// The panel rows of list-like properties: one row per value of a list, one per pair of a table.
#include "model/registry/ifc_attribute_rows.h"
#include "model/product/ifc_properties.h"
#include "model/product/ifc_tree_node.h"

#include "platform/unicode_string.h"

#include <algorithm>
#include <string>

namespace {

Ifc_Tree_Node* values_row(Ifc_Tree_Node* node) {
    return add_text_row(node, u"Values", u" ");
}

} // namespace

void Ifc_Property_List_Value::add_value_rows(Ifc_Tree_Node* node) {
    if (node == nullptr) return;
    Ifc_Tree_Node* values = values_row(node);
    for (std::size_t i = 0; i < ListValues.size(); ++i) {
        const std::u16string caption = u"[" + UnicodeString::ascii(std::to_string(i).c_str()).str() + u"]";
        add_value_row(values, caption.c_str(), ListValues[i], Unit);
    }
}

void Ifc_Property_Table_Value::add_value_rows(Ifc_Tree_Node* node) {
    if (node == nullptr) return;
    Ifc_Tree_Node* values = values_row(node);
    const std::size_t pairs = std::min(DefiningValues.size(), DefinedValues.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        UnicodeString caption;
        DefiningValues[i].to_text(caption);
        // No unit of its own: the row shows the default unit of the value's kind.
        add_value_row(values, caption.c_str(), DefinedValues[i], nullptr);
    }
    add_nonempty_text_row(node, u"Expression", Expression);
    add_enum_row(node, u"Curve Interpolation", CurveInterpolation);
}
