// Fuzz target of the XML reader: any bytes must parse or throw Xml_Exception,
// never crash, hang or recurse without bound; the tree stays consistent.
#include "core/xml_tree.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
const char* const known_names[] = {"Object", "Property", "Name", "Type", "Item", "Items", "encoding"};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Xml_Tree tree(known_names, 7);
    try {
        tree.parse(reinterpret_cast<const char*>(data), size);
    } catch (const Xml_Exception& e) {
        if (e.text().empty() || e.line() < 0 || e.column() < 0) std::abort();
    }
    std::uint32_t visited = 0;
    for (Smp_Node* n = tree.first(); n != nullptr; n = n->next()) {
        const auto* x = static_cast<Xml_Tree_Node*>(n);
        if (const char* name = x->name()) (void)name[0];
        for (const ATTRIB& a : x->attributes())
            (void)x->attribute(x->attribute_name(a));
        ++visited;
    }
    if (visited != tree.count()) std::abort();
    return 0;
}
