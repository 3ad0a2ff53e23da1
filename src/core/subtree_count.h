// The size of a subtree as a bound checks it.
#pragma once

#include "core/smp_tree.h"

#include <cstddef>

// The nodes of the subtree at node (the node with its descendants), counted up to one more than
// limit: a bound's check walks no further than the bound.
inline std::size_t subtree_count_up_to(const Smp_Node& node, std::size_t limit) {
    std::size_t count = 1;
    const int depth = node.depth();
    for (const Smp_Node* n = node.next(); n != nullptr && n->depth() > depth && count <= limit; n = n->next())
        ++count;
    return count;
}
