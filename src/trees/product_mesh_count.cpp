#include "trees/product_mesh_count.h"

#include "geometry/solid.h"
#include "model/ifc_product.h"
#include "model/ifc_product_representation.h"
#include "model/ifc_representation_item.h"
#include "model/ifc_representations.h"

#include <cstdint>

namespace {

// Mapped representations that map each other would never end; real files nest a few levels.
constexpr int max_mapping_depth = 64;

long long mapped_face_count(const Ifc_Representation& representation, bool through_mapping, int depth) {
    if (depth >= max_mapping_depth) return 0;
    long long sum = 0;
    for (const Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        if (const auto* mapped = dynamic_cast<const Ifc_Mapped_Item*>(item)) {
            if (const Ifc_Representation* source = mapped->mapped_representation())
                sum += mapped_face_count(*source, true, depth + 1);
        } else if (through_mapping) {
            if (const auto* geometric = dynamic_cast<const Ifc_Geometric_Representation_Item*>(item))
                sum += geometric->mesh.face_count;
        }
    }
    return sum;
}

} // namespace

int product_mesh_count_sum(const Ifc_Product* product) {
    if (product == nullptr) return 0;
    long long sum = 0;
    for (const auto& solid : product->solids)
        if (solid != nullptr) sum += solid->face_count;
    if (product->solids.empty() && product->own_geometry == 0 && product->Representation != nullptr)
        for (const Ifc_Representation* representation : product->Representation->shapes)
            if (representation != nullptr) sum += mapped_face_count(*representation, false, 0);
    return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}
