#include "project/kept_product_boxes.h"

#include "geometry/face.h"
#include "geometry/math_types.h"
#include "geometry/matrix_stack.h"
#include "geometry/mesh_faces.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_representation_item.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <exception>
#include <unordered_map>

namespace {

bool same_box(const OpenGL::Vector3d& min_a, const OpenGL::Vector3d& max_a, const OpenGL::Vector3d& min_b,
              const OpenGL::Vector3d& max_b) {
    const double a[6] = {min_a.x, min_a.y, min_a.z, max_a.x, max_a.y, max_a.z};
    const double b[6] = {min_b.x, min_b.y, min_b.z, max_b.x, max_b.y, max_b.z};
    return std::memcmp(a, b, sizeof a) == 0;
}

// What a shared mesh gives any placement's box: its corners' box, whose image under a placement
// holds the placed mesh, and the mesh's own points lowest and highest along each axis, whose
// images the placed mesh holds.
struct Mesh_Reach {
    bool faced = false; // whether the item holds faces (else it may be drawn as lines)
    OpenGL::Vector3d low, high;
    std::vector<OpenGL::Vector3d> extremes;
    bool any = false;
};

Mesh_Reach reach_of(const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
    Mesh_Reach out;
    OpenGL::Vector3d at[6];
    const auto take = [&](const OpenGL::Vector3d& p) {
        if (!out.any) {
            out.low = out.high = p;
            std::fill(at, at + 6, p);
            out.any = true;
            return;
        }
        if (p.x < out.low.x) out.low.x = p.x, at[0] = p;
        if (p.y < out.low.y) out.low.y = p.y, at[1] = p;
        if (p.z < out.low.z) out.low.z = p.z, at[2] = p;
        if (p.x > out.high.x) out.high.x = p.x, at[3] = p;
        if (p.y > out.high.y) out.high.y = p.y, at[4] = p;
        if (p.z > out.high.z) out.high.z = p.z, at[5] = p;
    };
    if (packed != nullptr && packed->face_count() != 0) {
        // Each distinct corner once, rather than three a face.
        for (uint32_t i = 0, n = packed->corner_count(); i < n; ++i)
            take(packed->corner(i));
    } else {
        OpenGL::Mesh_Faces(mesh, packed).for_each([&](const OpenGL::Face& f) {
            take(f.p0);
            take(f.p1);
            take(f.p2);
        });
    }
    if (out.any) out.extremes.assign(at, at + 6);
    return out;
}

void widen(OpenGL::Vector3d& min, OpenGL::Vector3d& max, const OpenGL::Vector3d& lo,
           const OpenGL::Vector3d& hi) {
    min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
    max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
}

void include(OpenGL::Vector3d& min, OpenGL::Vector3d& max, const OpenGL::Matrix& m,
             const OpenGL::Vector3d& p) {
    // The arithmetic of Matrix::transform_xyz, term by term, as a load's box takes it.
    const double* e = m.m;
    const OpenGL::Vector3d q(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12],
                             e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                             e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]);
    widen(min, max, q, q);
}

// Where a product's meshes lie, walked as its box is (Ifc_Product::compute_mesh_bounds): `inner`
// is a box the meshes reach to at least, `outer` one they lie within. Own meshes and items drawn
// as lines give both their box; a shared mesh gives `inner` its furthest points placed and
// `outer` its corners' box placed. A placement that only moves a mesh gives both its box.
class Product_Reach {
public:
    explicit Product_Reach(std::unordered_map<const Ifc_Geometric_Representation_Item*, Mesh_Reach>& meshes)
        : meshes_(meshes) {}

    void walk(Ifc_Product& product) {
        OpenGL::init_min_max(inner_min, inner_max);
        OpenGL::init_min_max(outer_min, outer_max);
        OpenGL::Vector3d lo, hi;
        for (const auto& s : product.solids)
            if (s->get_bounds(lo, hi)) both(lo, hi);
        own_geometry_ = product.own_geometry != 0;
        if (product.Representation == nullptr || !shapes_reach_beyond_solids(*product.Representation)) return;
        product.for_each_shape(
            [this](Ifc_Representation& r, OpenGL::MatrixStack& stack) { shape(r, stack, 0); });
    }
    OpenGL::Vector3d inner_min, inner_max, outer_min, outer_max;

private:
    void both(const OpenGL::Vector3d& lo, const OpenGL::Vector3d& hi) {
        widen(inner_min, inner_max, lo, hi);
        widen(outer_min, outer_max, lo, hi);
    }
    void lines(Ifc_Geometric_Representation_Item& item, const OpenGL::Matrix& matrix) {
        OpenGL::Vector3d lo, hi;
        if (item.has_line_geometry() && item.extend_line_bounds(matrix, lo, hi)) both(lo, hi);
    }
    // The item's mesh read once, however often it is placed: what its faces reach.
    const Mesh_Reach& reach_of_item(Ifc_Geometric_Representation_Item& item) {
        auto found = meshes_.find(&item);
        if (found != meshes_.end()) return found->second;
        item.held_mesh();
        Mesh_Reach r;
        item.read_held_faces([&r](const OpenGL::Solid& held, const OpenGL::Packed_Faces* packed) {
            r.faced = held.first_face != nullptr || packed != nullptr;
            if (r.faced) {
                r = reach_of(held, packed);
                r.faced = true;
            }
        });
        return meshes_.emplace(&item, std::move(r)).first->second;
    }
    void mesh(const Mesh_Reach& r, const OpenGL::Matrix& m) {
        if (!r.any) return;
        for (const OpenGL::Vector3d& p : r.extremes)
            include(inner_min, inner_max, m, p);
        for (int c = 0; c < 8; ++c)
            include(outer_min, outer_max, m,
                    {(c & 1) != 0 ? r.high.x : r.low.x, (c & 2) != 0 ? r.high.y : r.low.y,
                     (c & 4) != 0 ? r.high.z : r.low.z});
    }
    void shape(const Ifc_Representation& representation, OpenGL::MatrixStack& stack, int depth) {
        if (depth > max_mapping_depth) return;
        for (Ifc_Representation_Item* item : representation.Items) {
            if (item == nullptr) continue;
            auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
            const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
            if (inner == nullptr) {
                if (mapped == nullptr)
                    if (Ifc_Geometric_Representation_Item* g = item->as_geometric_item())
                        lines(*g, stack.top());
                continue;
            }
            stack.push_top();
            mapped->apply_mapping(stack.top());
            shape(*inner, stack, depth + 1);
            for (Ifc_Representation_Item* leaf : inner->Items) {
                Ifc_Geometric_Representation_Item* g = leaf != nullptr ? leaf->as_geometric_item() : nullptr;
                if (g == nullptr) continue;
                const Mesh_Reach& r = reach_of_item(*g);
                if (!r.faced)
                    lines(*g, stack.top());
                else if (!own_geometry_)
                    mesh(r, stack.top());
            }
            stack.pop();
        }
    }
    std::unordered_map<const Ifc_Geometric_Representation_Item*, Mesh_Reach>& meshes_;
    bool own_geometry_ = false;
};

bool holds(const OpenGL::Vector3d& min_a, const OpenGL::Vector3d& max_a, const OpenGL::Vector3d& min_b,
           const OpenGL::Vector3d& max_b) {
    return min_a.x <= min_b.x && min_a.y <= min_b.y && min_a.z <= min_b.z && max_a.x >= max_b.x &&
           max_a.y >= max_b.y && max_a.z >= max_b.z;
}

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
            // What Ifc_Product::placements_left_out counts when first asked, counted once here
            // through the shared counter (the same count: a representation counts alike in any counter).
            if (!p->placements_decided()) p->set_placements_left_out(false);
        }
        uint64_t& in_file = placed_in_file[p->owning_file];
        in_file = add_placed(in_file, placed);
        kept.push_back({p, placed});
    }
    std::unordered_map<const Ifc_Geometric_Representation_Item*, Mesh_Reach> meshes;
    Product_Reach reach(meshes);
    for (const Kept& k : kept) {
        Ifc_Product& p = *k.product;
        if (k.placed != 0 && placed_in_file[p.owning_file] > max_model_placed_items) {
            leave_unset(p);
            continue;
        }
        const OpenGL::Vector3d min = p.mesh_min, max = p.mesh_max;
        try {
            // Copies kept beside the walk (not read from a cache) are boxed as the load boxes them.
            if (p.shared_items == 0 && p.mapped_meshes.empty()) {
                reach.walk(p);
                if (holds(min, max, reach.inner_min, reach.inner_max) &&
                    holds(reach.outer_min, reach.outer_max, min, max))
                    continue;
            }
            p.compute_mesh_bounds();
        } catch (const std::exception&) {
            leave_unset(p);
            continue;
        }
        // A product whose meshes give no box is left unset (compute_mesh_bounds leaves it so).
        if (!same_box(min, max, p.mesh_min, p.mesh_max)) ++not_taken;
    }
    return not_taken;
}
