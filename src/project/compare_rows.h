// The rows of a comparison of two objects (two versions of one object, or any two): their
// property sets, properties and quantities paired by name, their components paired by type and
// name, with the mark of what differs; and what each cell of a row shows, for the comparison
// window's grid and its spreadsheet alike. GUI thread.
#pragma once

#include "core/smp_tree.h"
#include "platform/unicode_string.h"

#include <cstdint>
#include <memory>

class Ifc_Tree_Node;

namespace compare {

// Row kinds.
constexpr uint8_t row_property = 4;
constexpr uint8_t row_components = 5;
constexpr uint8_t row_component = 6;
constexpr uint8_t row_root = 7;
// The two objects' meshes, when they differ as the revision comparison tells them apart.
constexpr uint8_t row_geometry = 8;

// Difference marks.
constexpr uint8_t difference_none = 0;
constexpr uint8_t difference_one_side = 1;
constexpr uint8_t difference_values = 3;

// Colours as Windows colour values (red in the low byte).
constexpr uint32_t no_colour = 0x1FFFFFFF;
constexpr uint32_t colour_a = 0x0000FF;
constexpr uint32_t colour_b = 0xFF0000;
constexpr uint32_t colour_one_side_text = 0xFF0000;
constexpr uint32_t colour_difference_text = 0x0000FF;
constexpr uint32_t colour_one_side_background = 0xFFE6E6;
constexpr uint32_t colour_difference_background = 0xE6E6FF;

} // namespace compare

// One row: its kind, its difference mark and its node on each side (either may be null).
class Prop_Tree_Node : public Smp_Node {
public:
    Prop_Tree_Node(uint8_t kind, uint8_t difference, Ifc_Tree_Node* a, Ifc_Tree_Node* b)
        : row_kind(kind), difference_column(difference), node_a(a), node_b(b) {
        set_expanded(true);
    }
    bool one_side_missing() const { return (node_a == nullptr) != (node_b == nullptr); }
    // Whether this row or one below it carries a difference mark.
    bool has_difference() const;
    Prop_Tree_Node* first_row() const { return static_cast<Prop_Tree_Node*>(first_child()); }
    Prop_Tree_Node* next_row() const { return static_cast<Prop_Tree_Node*>(next_sibling()); }

    uint8_t row_kind;
    uint8_t difference_column;
    Ifc_Tree_Node* node_a;
    Ifc_Tree_Node* node_b;
};

// The rows comparing a with b (either may be null): the root row, a geometry row when their
// meshes differ, the paired property rows and the components. Null when both are null.
std::unique_ptr<Prop_Tree_Node> build_comparison_tree(Ifc_Tree_Node* a, Ifc_Tree_Node* b);

// What one data cell shows (columns 0 to 6: number, name A, unit A, value A, name B, unit B,
// value B).
struct Compare_Cell {
    UnicodeString text;
    uint32_t text_colour = compare::no_colour;
    uint32_t background = compare::no_colour;
    bool bold = false;
    // The group style of the "Components" row, the root row and property branch rows.
    bool group = false;
    // The side of the cell has no node: the grid hatches it.
    bool side_missing = false;
};

// collapsed: the row's children are hidden, so its name takes the colour of the differences
// below it.
Compare_Cell comparison_cell(const Prop_Tree_Node& row, int column, bool collapsed);
