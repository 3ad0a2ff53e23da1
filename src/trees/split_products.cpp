#include "trees/split_products.h"

#include "trees/ifc_tree.h"

#include "core/strings_pool.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <string>

namespace {

// A crafted project could nest part records without end; real splits are a few cuts deep.
constexpr int max_split_depth = 64;

void apply_at(Splitted_Product& record, int depth) {
    if (record.node == nullptr || record.planes.empty() || depth >= max_split_depth) return;
    // The planes were kept without the model's offset; the meshes are shifted by it.
    std::vector<OpenGL::Plane> planes = record.planes;
    const OpenGL::Vector3d& offset = global_model_offset;
    const bool centred = record.centred_d.size() == planes.size() && record.centre.x == offset.x &&
                         record.centre.y == offset.y && record.centre.z == offset.z;
    for (std::size_t i = 0; i < planes.size(); ++i) {
        OpenGL::Plane& p = planes[i];
        const double moved = p.d + p.n.x * offset.x + p.n.y * offset.y + p.n.z * offset.z;
        // The distance as cut, unless it is not the plane the offset-free one names (an edited file).
        const bool same_plane =
            centred && std::abs(record.centred_d[i] - moved) <= 1e-9 * (1 + std::abs(moved));
        p.d = same_plane ? record.centred_d[i] : moved;
    }
    // They are the product's split planes, already moved by its offset when it was cut.
    record.node->split_node_by_planes(planes, true);
    auto part_record = record.parts.begin();
    for (Smp_Node* c = record.node->first_child(); c != nullptr && part_record != record.parts.end();
         c = c->next_sibling()) {
        auto* child = static_cast<Ifc_Tree_Node*>(c);
        Ifc_Product* part = child->get_product();
        if (part == nullptr || part->split_part == 0) continue;
        if (current_strings_pool != nullptr)
            part->GlobalId = current_strings_pool->add(part_record->global_id);
        part_record->node = child;
        apply_at(*part_record, depth + 1);
        ++part_record;
    }
}

} // namespace

void apply_split_product(Splitted_Product& record) {
    apply_at(record, 0);
}

void reapply_split_products(std::vector<Splitted_Product>* list, Ifc_Tree& model) {
    if (list == nullptr) return;
    std::map<std::u16string, Splitted_Product*> by_global_id;
    for (Splitted_Product& record : *list)
        if (record.node == nullptr) by_global_id[record.global_id.str()] = &record;
    if (by_global_id.empty()) return;
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next()) {
        auto* node = static_cast<Ifc_Tree_Node*>(n);
        const Ifc_Product* product = node->get_product();
        if (product == nullptr || product->GlobalId == nullptr) continue;
        const auto found = by_global_id.find(product->GlobalId);
        if (found != by_global_id.end()) found->second->node = node;
    }
    // The parts' GlobalIds are texts of the model.
    KV::Strings_Pool* saved = current_strings_pool;
    current_strings_pool = model.text_pool;
    for (auto& [global_id, record] : by_global_id)
        apply_split_product(*record);
    current_strings_pool = saved;
}
