#include "project/kept_product_boxes.h"

#include "geometry/mesh_corners.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace {

bool same_box(const OpenGL::Vector3d& min_a, const OpenGL::Vector3d& max_a, const OpenGL::Vector3d& min_b,
              const OpenGL::Vector3d& max_b) {
    const double a[6] = {min_a.x, min_a.y, min_a.z, max_a.x, max_a.y, max_a.z};
    const double b[6] = {min_b.x, min_b.y, min_b.z, max_b.x, max_b.y, max_b.z};
    return std::memcmp(a, b, sizeof a) == 0;
}

// The shared meshes the mapped items below a representation reach, each representation walked
// once however often it is reached, and no deeper than a walk of the boxes goes.
class Shared_Meshes {
public:
    void reach(const Ifc_Representation& representation, int depth) {
        if (depth > max_mapping_depth || !walked_.insert(&representation).second) return;
        for (Ifc_Representation_Item* item : representation.Items) {
            auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
            const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
            if (inner == nullptr) continue;
            reach(*inner, depth + 1);
            for (Ifc_Representation_Item* leaf : inner->Items) {
                const Ifc_Geometric_Representation_Item* g =
                    leaf != nullptr ? leaf->as_geometric_item() : nullptr;
                if (g != nullptr && g->held_face_count() != 0 && items_.insert(g).second) gather(*g);
            }
        }
    }
    const OpenGL::Mesh_Corners& corners() const { return corners_; }

private:
    // A placement that only moves the mesh takes its box from the corners' box; the hull's
    // corners are found the first time a placement turns or scales it.
    void gather(const Ifc_Geometric_Representation_Item& item) {
        item.read_held_faces([this](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
            if (!corners_.contains(mesh))
                corners_.add_hull_later(mesh, OpenGL::Mesh_Corners::corners_box(mesh, packed));
        });
    }
    std::unordered_set<const Ifc_Representation*> walked_;
    std::unordered_set<const Ifc_Geometric_Representation_Item*> items_;
    OpenGL::Mesh_Corners corners_;
};

} // namespace

std::size_t hold_kept_boxes_to_meshes(const std::vector<Ifc_Product*>& products) {
    struct Kept {
        Ifc_Product* product;
        uint64_t placed;
    };
    std::vector<Kept> kept;
    Placed_Counter counter;
    std::unordered_map<const void*, uint64_t> placed_in_file;
    std::size_t not_taken = 0;
    const auto leave_unset = [&not_taken](Ifc_Product& p) {
        OpenGL::init_min_max(p.mesh_min, p.mesh_max);
        ++not_taken;
    };
    for (Ifc_Product* p : products) {
        if (p == nullptr || p->mesh_min.x == DBL_MAX) continue;
        uint64_t placed = 0;
        if (p->Representation != nullptr) {
            const Placed_Count count = p->placed_count(counter);
            if (count.beyond_limits() || count.endless) {
                leave_unset(*p);
                continue;
            }
            placed = count.items;
        }
        uint64_t& in_file = placed_in_file[p->owning_file];
        in_file = add_placed(in_file, placed);
        kept.push_back({p, placed});
    }
    Shared_Meshes shared;
    std::vector<Kept> walked;
    walked.reserve(kept.size());
    for (const Kept& k : kept) {
        if (k.placed != 0 && placed_in_file[k.product->owning_file] > max_model_placed_items) {
            leave_unset(*k.product);
            continue;
        }
        if (k.placed != 0)
            for (const Ifc_Representation* shape : k.product->Representation->shapes)
                if (shape != nullptr) shared.reach(*shape, 0);
        walked.push_back(k);
    }
    for (const Kept& k : walked) {
        Ifc_Product& p = *k.product;
        const OpenGL::Vector3d min = p.mesh_min, max = p.mesh_max;
        try {
            p.compute_mesh_bounds(&shared.corners());
        } catch (const std::exception&) {
            leave_unset(p);
            continue;
        }
        // A product whose meshes give no box is left unset (compute_mesh_bounds leaves it so).
        if (!same_box(min, max, p.mesh_min, p.mesh_max)) ++not_taken;
    }
    return not_taken;
}
