/*
 * Builds the tree of rows that compares two objects, and works out on demand what each cell of a
 * row shows. build_comparison_tree adds a geometry row if the meshes differ, then the properties,
 * then the components, which bring their own properties and components by recursion. Children are
 * paired by walking both lists in order and looking ahead for a match, and the outcome is stored
 * in each row as its difference mark. comparison_cell later reads the two nodes of a row again for
 * texts, units and colours, so the model nodes must still exist while the tree is in use.
 */
#include "project/compare_rows.h"

#include "trees/computed_captions.h"
#include "trees/property_filling.h"
#include "trees/revision_compare.h"

#include "model/core/ifc_units.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"
#include "project/detail/texts.h"
#include "step/generated/ifc_entity_types.h"
#include "step/ifc_type_captions.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

using namespace compare;

// The cast is unchecked, so it may only be used on nodes from a tree made of Ifc_Tree_Node, not on
// comparison rows.
Ifc_Tree_Node* as_node(Smp_Node* n) {
    return static_cast<Ifc_Tree_Node*>(n);
}

// Two missing names count as equal, through the pointer comparison. A missing name and an empty
// one do not.
bool same_name(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b) {
    const char16_t* x = a->get_name();
    const char16_t* y = b->get_name();
    if (x == y) return true;
    if (x == nullptr || y == nullptr) return false;
    return std::u16string_view(x) == std::u16string_view(y);
}

// A node without an entity gives false, since dynamic_cast turns null into null.
bool is_set_definition(const Ifc_Tree_Node* n) {
    return dynamic_cast<const Ifc_Property_Set_Definition*>(n->entity) != nullptr;
}

bool is_changes_set(const Ifc_Tree_Node* n) {
    return n->property_set_kind() == changes_set_kind;
}

// A copy of the child pointers in tree order, so that the pairing can look ahead by index. The
// nodes stay with their tree.
std::vector<Ifc_Tree_Node*> children_of(const Ifc_Tree_Node* n) {
    std::vector<Ifc_Tree_Node*> out;
    for (Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling())
        out.push_back(as_node(c));
    return out;
}

// The parent takes over the new row; the returned pointer is just for filling it further.
Prop_Tree_Node* add_row(Prop_Tree_Node& parent, uint8_t kind, uint8_t difference, Ifc_Tree_Node* a,
                        Ifc_Tree_Node* b) {
    auto* row = new Prop_Tree_Node(kind, difference, a, b);
    parent.add_child(row);
    return row;
}

// A row of one side, and one such row for each of its children.
void one_sided_row(Prop_Tree_Node& parent, Ifc_Tree_Node* n, bool side_a, bool with_children) {
    Prop_Tree_Node* row =
        add_row(parent, row_property, difference_one_side, side_a ? n : nullptr, side_a ? nullptr : n);
    // Goes one level down and no further: a property set gets its properties as rows, but their
    // own children get none.
    if (!with_children) return;
    for (Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling())
        add_row(*row, row_property, difference_one_side, side_a ? as_node(c) : nullptr,
                side_a ? nullptr : as_node(c));
}

void one_sided_rows(Prop_Tree_Node& parent, Ifc_Tree_Node* n, bool side_a) {
    for (Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling())
        one_sided_row(parent, as_node(c), side_a, true);
}

// The children of a and b walked side by side, paired by name.
void paired_rows(Prop_Tree_Node& parent, Ifc_Tree_Node* a, Ifc_Tree_Node* b) {
    // The row of the pair itself stays unmarked even when something below it differs;
    // has_difference() and colour_below() find that by looking at the children.
    Prop_Tree_Node* row = add_row(parent, row_property, difference_none, a, b);
    const std::vector<Ifc_Tree_Node*> x = children_of(a), y = children_of(b);
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        if (is_changes_set(x[i]) || is_changes_set(y[j])) return;
        // Looks ahead in b for the name from a. With a = [A, C] and b = [A, B, C], C meets B, C is
        // found one place further on, B becomes a row of side B alone, and the next round pairs C
        // with C. A changed order is not recognised as such: [A, B] against [B, A] pairs A and
        // shows B twice, once for each side.
        if (!same_name(x[i], y[j])) {
            std::size_t k = j;
            while (k < y.size() && !same_name(x[i], y[k]))
                ++k;
            if (k < y.size()) {
                for (; j < k; ++j)
                    one_sided_row(*row, y[j], false, is_set_definition(y[j]));
                continue;
            }
            // Reached when the rest of b lacks the name from a. Now the name from b is sought in
            // a, and the entries of a before it become rows of side A alone.
            k = i;
            while (k < x.size() && !same_name(x[k], y[j]))
                ++k;
            if (k < x.size()) {
                for (; i < k; ++i)
                    one_sided_row(*row, x[i], true, is_set_definition(x[i]));
                continue;
            }
            // Neither name occurs further on, so they are two different properties: each gets its
            // own row, A first, and both lists advance so the loop is sure to end.
            one_sided_row(*row, x[i], true, is_set_definition(x[i]));
            one_sided_row(*row, y[j], false, is_set_definition(y[j]));
            ++i, ++j;
            continue;
        }
        // Two sets are compared property by property. Anything else is a single row, marked by
        // whether the values differ.
        if (is_set_definition(x[i]) && is_set_definition(y[j]))
            paired_rows(*row, x[i], y[j]);
        else
            add_row(*row, row_property, value_differs(*x[i], *y[j]) ? difference_values : difference_none,
                    x[i], y[j]);
        ++i, ++j;
    }
    // At most one of these two loops has entries left; they have no partner on the other side.
    for (; i < x.size(); ++i)
        if (!is_changes_set(x[i])) one_sided_row(*row, x[i], true, is_set_definition(x[i]));
    for (; j < y.size(); ++j)
        if (!is_changes_set(y[j])) one_sided_row(*row, y[j], false, y[j]->type_code == IfcPropertySet);
}

// Either node may be null, as it is for a component found on one side only. If just one side has
// properties, its sets hang directly below the parent; if both do, paired_rows first adds a row
// for the property branch.
void property_rows(Prop_Tree_Node& parent, Ifc_Tree_Node* a, Ifc_Tree_Node* b) {
    Ifc_Tree_Node* x = a != nullptr ? a->property_node() : nullptr;
    Ifc_Tree_Node* y = b != nullptr ? b->property_node() : nullptr;
    if (x == nullptr && y == nullptr) return;
    if (x == nullptr || y == nullptr) {
        one_sided_rows(parent, x != nullptr ? x : y, x != nullptr);
        return;
    }
    paired_rows(parent, x, y);
}

// The components of a node: every child with an entity, as the storeys view shows them. Not only
// the child objects: the type object, the materials and the layer set hang below the object too,
// and the revision marks count their names and properties (a type renamed in the revision marks
// each of its objects), so a row must show what the mark stands for. Openings, spaces and ports
// are left out.
std::vector<Ifc_Tree_Node*> components_of(const Ifc_Tree_Node* n) {
    std::vector<Ifc_Tree_Node*> out;
    if (n == nullptr) return out;
    for (Smp_Node* c = n->first_child(); c != nullptr; c = c->next_sibling()) {
        Ifc_Tree_Node* child = as_node(c);
        // The property branch is left out because property_rows shows it already.
        if (child->entity == nullptr || child->type_code == KV_PropertyBranch || child->is_opening())
            continue;
        if (child->type_code == IfcSpace || child->type_code == IfcDistributionPort) continue;
        out.push_back(child);
    }
    return out;
}

// Identity rests on type and name alone, so a component that was renamed does not match itself
// here; component_rows deals with that when neither side finds a partner.
bool same_component(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b) {
    return a->type_code == b->type_code && same_name(a, b);
}

void component_rows(Prop_Tree_Node& parent, Ifc_Tree_Node* a, Ifc_Tree_Node* b, int depth);

void one_sided_component(Prop_Tree_Node& group, Ifc_Tree_Node* n, bool side_a) {
    Prop_Tree_Node* row =
        add_row(group, row_component, difference_one_side, side_a ? n : nullptr, side_a ? nullptr : n);
    if (Ifc_Tree_Node* props = n->property_node()) one_sided_rows(*row, props, side_a);
}

// Adds one group row with the components of both nodes below it and descends into the pairs.
// Either node may be null, which gives an empty list for that side; when both lists are empty no
// group appears.
void component_rows(Prop_Tree_Node& parent, Ifc_Tree_Node* a, Ifc_Tree_Node* b, int depth) {
    // Deeper assemblies than any model holds would only repeat the walk.
    if (depth > 64) return;
    const std::vector<Ifc_Tree_Node*> x = components_of(a), y = components_of(b);
    if (x.empty() && y.empty()) return;
    // Owned here until it is filled, so an exception on the way frees the group together with its
    // rows; it joins the parent only at the end.
    auto group = std::make_unique<Prop_Tree_Node>(row_components, difference_none, a, b);
    // Rows whose properties and sub-components are still to be added, once the pairing at this
    // level is done. The group owns them.
    std::vector<Prop_Tree_Node*> paired;
    std::size_t i = 0, j = 0;
    while (i < x.size() || j < y.size()) {
        if (i >= x.size()) {
            one_sided_component(*group, y[j++], false);
            continue;
        }
        if (j >= y.size()) {
            one_sided_component(*group, x[i++], true);
            continue;
        }
        // The same look-ahead as in paired_rows, first in b and then in a, but by type and name.
        if (!same_component(x[i], y[j])) {
            std::size_t k = j;
            while (k < y.size() && !same_component(x[i], y[k]))
                ++k;
            if (k < y.size()) {
                for (; j < k; ++j)
                    paired.push_back(add_row(*group, row_component, difference_one_side, nullptr, y[j]));
                continue;
            }
            k = i;
            while (k < x.size() && !same_component(x[k], y[j]))
                ++k;
            if (k < x.size()) {
                for (; i < k; ++i)
                    paired.push_back(add_row(*group, row_component, difference_one_side, x[i], nullptr));
                continue;
            }
            // Unlike properties, two components without a match elsewhere are put in one row and
            // marked as changed. [Wall 1] against [Wall 2] gives a single row with both names in
            // red, and their properties are then compared with each other.
            paired.push_back(add_row(*group, row_component, difference_values, x[i++], y[j++]));
            continue;
        }
        paired.push_back(add_row(*group, row_component, difference_none, x[i++], y[j++]));
    }
    // Rows of one side pass a null node on, which both calls accept, so the sub-components of an
    // added or removed component are listed too.
    for (Prop_Tree_Node* row : paired) {
        property_rows(*row, row->node_a, row->node_b);
        component_rows(*row, row->node_a, row->node_b, depth + 1);
    }
    if (group->first_child() != nullptr) parent.add_child(group.release());
}

// Climbs to the top row and asks the object of that side for its project, so each side's units
// come from its own file. Null when that side has no object.
Ifc_Project* project_of(const Prop_Tree_Node& row, bool side_a) {
    const Smp_Node* n = &row;
    while (n->parent() != nullptr)
        n = n->parent();
    const auto* root = static_cast<const Prop_Tree_Node*>(n);
    const Ifc_Tree_Node* object = side_a ? root->node_a : root->node_b;
    return object != nullptr ? object->find_project() : nullptr;
}

// The mesh box of a product, in metres: where it starts and its size.
UnicodeString box_text(Ifc_Tree_Node& node) {
    Ifc_Product* product = node.get_product();
    OpenGL::Vector3d lo, hi;
    // A dash stands for a node without a product or a product without mesh bounds.
    if (product == nullptr || !product->get_mesh_bounds(lo, hi)) return UnicodeString(u"-");
    // The offset is added to both corners, so it moves the position and leaves the size alone.
    // Corners (1, 2, 0) and (4, 2.3, 3) with no offset read "1.000; 2.000; 0.000 (3.000 x 0.300 x
    // 3.000)".
    lo = lo + global_model_offset;
    hi = hi + global_model_offset;
    char text[160];
    std::snprintf(text, sizeof text, "%.3f; %.3f; %.3f (%.3f x %.3f x %.3f)", lo.x, lo.y, lo.z, hi.x - lo.x,
                  hi.y - lo.y, hi.z - lo.z);
    return UnicodeString::from_utf8(text);
}

// The colour of the differences below a row: the first red one, else the last blue one.
uint32_t colour_below(const Prop_Tree_Node& row) {
    uint32_t colour = no_colour;
    // The first row after this branch, where the walk in tree order must stop so that it does not
    // pick up colours from the row's siblings.
    const Smp_Node* end = row.next_skip_children();
    for (const Smp_Node* n = row.next(); n != nullptr && n != end; n = n->next()) {
        const auto* r = static_cast<const Prop_Tree_Node*>(n);
        if (r->difference_column == difference_values ||
            (r->difference_column == difference_one_side && !r->one_side_missing()))
            return colour_difference_text;
        // Kept while the walk goes on, because a red row further down takes precedence.
        if (r->difference_column == difference_one_side) colour = colour_one_side_text;
    }
    return colour;
}

} // namespace

// Checks the row's own mark and then its children by recursion, stopping at the first difference.
// The result is not stored, so each call walks again.
bool Prop_Tree_Node::has_difference() const {
    if (difference_column != compare::difference_none) return true;
    for (const Prop_Tree_Node* c = first_row(); c != nullptr; c = c->next_row())
        if (c->has_difference()) return true;
    return false;
}

std::unique_ptr<Prop_Tree_Node> build_comparison_tree(Ifc_Tree_Node* a, Ifc_Tree_Node* b) {
    // With one object null the tree is still built, and its rows all belong to the other side.
    if (a == nullptr && b == nullptr) return nullptr;
    // Two objects of files in different units hold the same measures in other numbers.
    const Compared_Units_Scope units(a, b);
    // The units scope above lasts until the function returns, so it covers the value comparisons
    // made while the rows are added. It no longer applies when cells are asked for later.
    auto root = std::make_unique<Prop_Tree_Node>(row_root, difference_none, a, b);
    // The view colours a pair whose meshes differ (box, area, the areas facing each way) as
    // changed: the rows say so too, also where no property row shows it (a reshaped object in
    // the same box, a small move far from the origin).
    Ifc_Product* x = a != nullptr ? a->get_product() : nullptr;
    Ifc_Product* y = b != nullptr ? b->get_product() : nullptr;
    // A product compared with itself gets no geometry row, nor does a pair in which one side has
    // no product.
    if (x != nullptr && y != nullptr && x != y && y->geometry_differs(x))
        add_row(*root, row_geometry, difference_values, a, b);
    property_rows(*root, a, b);
    component_rows(*root, a, b, 0);
    return root;
}

Compare_Cell comparison_cell(const Prop_Tree_Node& row, int column, bool collapsed) {
    Compare_Cell cell;
    // Column 0 is the margin and has no contents; any other column outside 1 to 6 gives the same
    // empty cell.
    if (column <= 0 || column > 6) return cell;
    const bool side_a = column <= 3;
    // The two halves repeat the same three kinds: column 5 gives (5 - 1) % 3 = 1, the unit, and
    // lies on side B.
    const int kind = (column - 1) % 3; // 0 name, 1 unit, 2 value
    Ifc_Tree_Node* n = side_a ? row.node_a : row.node_b;
    // The heading of a component group belongs to both sides, so it is not shown as missing even
    // if one object is null.
    cell.side_missing = n == nullptr && row.row_kind != row_components;
    // The background is chosen for the row, not the side, so both halves get the same colour.
    if (row.one_side_missing())
        cell.background = colour_one_side_background;
    else if (row.difference_column != difference_none)
        cell.background = colour_difference_background;
    // Answered completely here, because the steps below would show the object's type and name
    // instead of its mesh box.
    if (row.row_kind == row_geometry) {
        if (kind == 0) cell.text = detail::text_or("txt_geometry", u"Geometry");
        if (kind == 1) cell.text = UnicodeString(u"m");
        if (kind == 2 && n != nullptr) cell.text = box_text(*n);
        if (kind != 1) cell.text_colour = colour_difference_text;
        return cell;
    }
    if (kind == 0) {
        if (row.row_kind == row_components) {
            cell.text = detail::text_or("txt_components", u"Components");
            cell.group = true;
        } else if (n != nullptr && row.row_kind == row_property) {
            if (n->type_code == KV_PropertyBranch) {
                // A language file without the branch's text would show its type code.
                cell.text = detail::text_or("KV_PropertyBranch", u"Properties");
                cell.group = true;
            } else {
                // A computed caption goes before the stored name, and a missing name leaves the
                // cell empty.
                cell.text = computed_caption(*n);
                if (cell.text.is_empty())
                    cell.text = UnicodeString(n->get_name() != nullptr ? n->get_name() : u"");
            }
            cell.bold = is_set_definition(n);
        } else if (n != nullptr) {
            // Components and the root show their type in the name column; their own name goes into
            // the value column.
            cell.text = ifc_type_caption(n->type_code);
            cell.group = row.row_kind == row_root;
        }
        // A collapsed row hides its children, so it takes the colour of the differences below it;
        // a row that is itself marked as one-sided keeps its own colour.
        if (row.difference_column == difference_one_side)
            cell.text_colour = row.one_side_missing() ? colour_one_side_text : colour_difference_text;
        else if (collapsed && row.first_child() != nullptr)
            cell.text_colour = colour_below(row);
    } else if (kind == 1) {
        // The project of the row's own side decides the unit, so the halves may show different
        // ones. Without a unit text the cell stays empty.
        if (row.row_kind == row_property && n != nullptr)
            if (const char* unit = n->get_unit_text(project_of(row, side_a)); unit != nullptr)
                cell.text = shown_unit_text(unit);
    } else if (n != nullptr) {
        if (row.row_kind == row_property) {
            // The computed value comes first, as with the caption, and the node's display text is
            // used only when there is none.
            cell.text = computed_value_caption(*n);
            if (cell.text.is_empty()) n->get_display_text(cell.text);
        } else if (row.row_kind == row_component || row.row_kind == row_root)
            cell.text = UnicodeString(n->get_name() != nullptr ? n->get_name() : u"");
        // Only the value turns red, not the name. For two components paired without a match the
        // value is their name, which is what differs there.
        if (row.difference_column == difference_values) cell.text_colour = colour_difference_text;
    }
    return cell;
}
