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

// The values that get a row of their own within rows (the "Values" row's among them), one row
// kept for the note of those left out when not all fit.
std::size_t values_shown(std::size_t values, std::size_t rows) {
    const std::size_t room = rows > 0 ? rows - 1 : 0;
    if (values <= room) return values;
    return room > 0 ? room - 1 : 0;
}

// The last row under "Values" when some are left out: "(+N)", as the joined texts end.
void left_out_row(Ifc_Tree_Node* values, std::size_t left_out) {
    const std::u16string text = u"(+" + UnicodeString::from_int(static_cast<long long>(left_out)).str() + u")";
    add_text_row(values, u"\u2026", text.c_str());
}

} // namespace

std::size_t Ifc_Property_List_Value::add_value_rows(Ifc_Tree_Node* node, std::size_t rows) {
    if (node == nullptr) return 0;
    Ifc_Tree_Node* values = values_row(node);
    const std::size_t shown = values_shown(ListValues.size(), rows);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::u16string caption = u"[" + UnicodeString::ascii(std::to_string(i).c_str()).str() + u"]";
        add_value_row(values, caption.c_str(), ListValues[i], Unit);
    }
    if (shown == ListValues.size()) return 1 + shown;
    left_out_row(values, ListValues.size() - shown);
    return 2 + shown;
}

std::size_t Ifc_Property_Table_Value::add_value_rows(Ifc_Tree_Node* node, std::size_t rows) {
    if (node == nullptr) return 0;
    Ifc_Tree_Node* values = values_row(node);
    const std::size_t pairs = std::min(DefiningValues.size(), DefinedValues.size());
    const std::size_t shown = values_shown(pairs, rows);
    for (std::size_t i = 0; i < shown; ++i) {
        UnicodeString caption;
        DefiningValues[i].to_text(caption);
        // No unit of its own: the row shows the default unit of the value's kind.
        add_value_row(values, caption.c_str(), DefinedValues[i], nullptr);
    }
    std::size_t made = 1 + shown;
    if (shown < pairs) {
        left_out_row(values, pairs - shown);
        ++made;
    }
    const int children = node->child_count();
    add_nonempty_text_row(node, u"Expression", Expression);
    add_enum_row(node, u"Curve Interpolation", CurveInterpolation);
    return made + static_cast<std::size_t>(node->child_count() - children);
}
