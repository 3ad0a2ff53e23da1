#include "trees/product_mesh_count.h"

#include "geometry/solid.h"
#include "model/product/ifc_product.h"

#include <cstdint>
#include <vector>

int product_mesh_count_sum(Ifc_Product* product) {
    if (product == nullptr) return 0;
    long long sum = 0;
    for (const auto& solid : product->solids)
        if (solid != nullptr) sum += solid->face_count;
    if (product->solids.empty()) {
        // The meshes the mapped items reach; none with the own-meshes-replace-items flag.
        std::vector<Mapped_Mesh> reached;
        product->collect_mapped_meshes(reached);
        for (const Mapped_Mesh& m : reached)
            if (m.mesh != nullptr) sum += m.mesh->face_count;
    }
    return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}
