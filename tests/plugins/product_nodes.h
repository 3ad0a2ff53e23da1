// Model tree nodes with products of their own, for the plug-in API's tests and
// fuzz target: no file behind them, only what the exports look at.
#pragma once

#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"

#include <cstdint>

struct Test_Product : Ifc_Product {
    Test_Product(const char16_t* global_id, int type) {
        GlobalId = global_id;
        type_code = static_cast<int16_t>(type);
    }
};

// A node of that STEP number holding a new product of that type and GlobalId, as
// the last child of parent; the node owns the product.
inline Ifc_Tree_Node* add_product_node(Ifc_Tree_Node* parent, std::uint32_t step, const char16_t* global_id,
                                       int type) {
    auto* product = new Test_Product(global_id, type);
    auto* node = new Ifc_Tree_Node(step, static_cast<int16_t>(type));
    node->entity = product;
    product->tree_node = node;
    parent->append_child(node);
    return node;
}
