#include "trees/product_mesh_count.h"

#include "geometry/solid.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"

#include <algorithm>
#include <cstdint>
#include <vector>

int product_mesh_count_sum(Ifc_Product* product) {
    if (product == nullptr) return 0;
    long long sum = 0;
    for (const auto& solid : product->solids)
        if (solid != nullptr) sum += solid->face_count;
    if (product->solids.empty()) {
        // The meshes the mapped items reach, counted by multiplying (a map placed at every place
        // of the map above it is not walked place by place); none with the own-meshes-replace-items
        // flag or for a product left out of the view.
        for (const Mapped_Mesh& m : product->mapped_meshes)
            if (m.mesh != nullptr) sum += m.mesh->face_count;
        if (!product->own_geometry && product->Representation != nullptr && !product->placements_left_out()) {
            Placed_Counter counter;
            for (const Ifc_Representation* r : product->Representation->shapes)
                if (r != nullptr) {
                    // A shared representation's direct items count as the copies they stand for.
                    const Placed_Count placed =
                        product->shared_items != 0 ? counter.count(*r) : counter.count_mapped(*r);
                    sum += static_cast<long long>(std::min<uint64_t>(placed.triangles, INT32_MAX));
                }
        }
    }
    return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}
