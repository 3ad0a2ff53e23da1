// The model matrix of a product, its user offset and its two bounding boxes.
#include "model/product/ifc_product.h"

#include "geometry/face.h"
#include "geometry/matrix_stack.h"
#include "geometry/mesh_corners.h"
#include "geometry/mesh_faces.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_placements.h"
#include "model/geometry/ifc_representations.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_tree_node.h"

#include <algorithm>
#include <cstring>

namespace {

void widen(OpenGL::Vector3d& min, OpenGL::Vector3d& max, const OpenGL::Vector3d& lo,
           const OpenGL::Vector3d& hi) {
    min = OpenGL::Vector3d(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
    max = OpenGL::Vector3d(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
}

} // namespace

Ifc_Project* Ifc_Product::get_project() const {
    if (owning_file != nullptr && owning_file->root != nullptr)
        return dynamic_cast<Ifc_Project*>(owning_file->root->entity);
    // The file record learns its root only once its tree is built, and a tree loaded without a
    // record has none at all; the spatial tree then leads to the project. Without it the model
    // matrix of a millimetre or foot file would leave its length unit out.
    const Smp_Node* top = tree_node;
    if (top == nullptr) return nullptr;
    while (top->parent() != nullptr)
        top = top->parent();
    return dynamic_cast<Ifc_Project*>(static_cast<const Ifc_Tree_Node*>(top)->entity);
}

void Ifc_Product::build_model_matrix(OpenGL::Matrix& m, double s) {
    if (owning_file != nullptr) {
        m.multiply(owning_file->placement);
        if (s > 0) {
            const OpenGL::Vector3d& p = owning_file->position_mm;
            m.translate(p.x / 1000, p.y / 1000, p.z / 1000);
            m.multiply_axes(owning_file->axes[0], owning_file->axes[1], owning_file->axes[2]);
        }
    }
    m.translate(-global_model_offset.x, -global_model_offset.y, -global_model_offset.z);
    m.scale(s, s, s);
    if (ObjectPlacement != nullptr) ObjectPlacement->get_matrix(m);
}

void Ifc_Product::get_model_matrix(OpenGL::Matrix& m) {
    const Ifc_Project* project = get_project();
    build_model_matrix(m, project != nullptr ? project->length_scale : 1.0);
}

const OpenGL::Matrix& Ifc_Product::identity_offset_matrix() {
    static const OpenGL::Matrix identity;
    return identity;
}

OpenGL::Matrix& Ifc_Product::offset_matrix_to_change() {
    OpenGL::Matrix* matrix = offset_matrix_.load(std::memory_order_acquire);
    if (matrix == nullptr) {
        matrix = new OpenGL::Matrix();
        offset_matrix_.store(matrix, std::memory_order_release);
    }
    return *matrix;
}

namespace {

// Whether the matrix is the identity to the last bit (a zero's sign too): only then may a product
// without a matrix of its own go on reading the shared identity.
bool is_identity_bits(const OpenGL::Matrix& matrix) {
    static const OpenGL::Matrix identity;
    return std::memcmp(matrix.m, identity.m, sizeof matrix.m) == 0;
}

} // namespace

void Ifc_Product::set_offset_matrix(const OpenGL::Matrix& matrix) {
    if (offset_matrix_.load(std::memory_order_acquire) != nullptr || !is_identity_bits(matrix))
        offset_matrix_to_change() = matrix;
    update_bounding_box();
}

void Ifc_Product::update_offset_matrix() {
    OpenGL::Matrix matrix;
    matrix.translate(offset.x, offset.y, offset.z);
    matrix.rotate_degrees(offset_angle, 0, 0, 1);
    set_offset_matrix(matrix);
}

void Ifc_Product::reset_bounding_box() {
    OpenGL::init_min_max(mesh_min, mesh_max);
    OpenGL::init_min_max(world_min, world_max);
}

namespace {

double determinant_3x3(const OpenGL::Matrix& m) {
    const double* a = m.m;
    return a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
           a[8] * (a[1] * a[6] - a[5] * a[2]);
}

// The direct items with faces of a representation of a product with shared_items, each as
// reached under the stack's top.
// The item's mesh into out when it has faces; as_held lists it with its faces as they are held
// (packed ones left packed), else unpacked.
void collect_item_mesh(Ifc_Geometric_Representation_Item& g, const OpenGL::Matrix& matrix,
                       std::vector<Mapped_Mesh>& out, bool as_held) {
    if (!as_held) {
        if (g.mesh().first_face != nullptr) out.push_back({&g.mesh(), matrix, &g});
        return;
    }
    OpenGL::Solid& mesh = g.held_mesh();
    if (g.holds_faces()) out.push_back({&mesh, matrix, &g});
}

void collect_shared_items(const Ifc_Representation& representation, const OpenGL::Matrix& matrix,
                          std::vector<Mapped_Mesh>& out, bool as_held) {
    for (Ifc_Representation_Item* item : representation.Items) {
        Ifc_Geometric_Representation_Item* g = item != nullptr ? item->as_geometric_item() : nullptr;
        if (g != nullptr) collect_item_mesh(*g, matrix, out, as_held);
    }
}

void collect_representation(const Ifc_Representation& representation, OpenGL::MatrixStack& stack,
                            std::vector<Mapped_Mesh>& out, int depth, bool as_held) {
    if (depth > max_mapping_depth || OpenGL::walk_stopped()) return;
    for (Ifc_Representation_Item* item : representation.Items) {
        auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
        const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
        if (inner == nullptr) continue;
        stack.push_top();
        mapped->apply_mapping(stack.top());
        collect_representation(*inner, stack, out, depth + 1, as_held);
        for (Ifc_Representation_Item* leaf : inner->Items) {
            Ifc_Geometric_Representation_Item* g = leaf != nullptr ? leaf->as_geometric_item() : nullptr;
            if (g != nullptr) collect_item_mesh(*g, stack.top(), out, as_held);
        }
        stack.pop();
    }
}

// packed: the mesh's faces while they are packed (held for the call), else null.
bool mesh_bounds(const OpenGL::Solid& mesh, const OpenGL::Matrix& matrix, const OpenGL::Mesh_Corners* corners,
                 OpenGL::Vector3d& lo, OpenGL::Vector3d& hi, const OpenGL::Packed_Faces* packed = nullptr) {
    return corners != nullptr ? corners->transformed_bounds(mesh, matrix, lo, hi, packed)
                              : OpenGL::Mesh_Corners::faces_transformed_bounds(mesh, packed, matrix, lo, hi);
}

} // namespace

Placed_Count Ifc_Product::placed_count(Placed_Counter& counter) const {
    Placed_Count sum;
    if (Representation == nullptr) return sum;
    for (const Ifc_Representation* r : Representation->shapes) {
        if (r == nullptr) continue;
        const Placed_Count shape = counter.count(*r);
        sum.items = add_placed(sum.items, shape.items);
        sum.triangles = add_placed(sum.triangles, shape.triangles);
        // Only what the mapped items place: the product's own items are records of it once each.
        sum.faceless = add_placed(sum.faceless, counter.count_mapped(*r).faceless);
        sum.endless = sum.endless || shape.endless;
    }
    return sum;
}

bool Ifc_Product::placements_left_out() const {
    uint8_t state = placement_state_.load(std::memory_order_acquire);
    if (state == 0) {
        Placed_Counter counter;
        state = placed_count(counter).beyond_limits() ? 2 : 1;
        placement_state_.store(state, std::memory_order_release);
    }
    return state == 2;
}

void Ifc_Product::set_placements_left_out(bool left_out) {
    placement_state_.store(left_out ? 2 : 1, std::memory_order_release);
}

void Ifc_Product::for_each_shape(
    const std::function<void(Ifc_Representation&, OpenGL::MatrixStack&)>& visit) {
    if (Representation == nullptr || placements_left_out()) return;
    OpenGL::Matrix m;
    get_model_matrix(m);
    OpenGL::MatrixStack stack;
    for (Ifc_Representation* r : Representation->shapes) {
        if (r == nullptr) continue;
        stack.top() = m;
        visit(*r, stack);
    }
}

void Ifc_Product::collect_mapped_meshes(std::vector<Mapped_Mesh>& out, bool faces_as_held) {
    if (own_geometry) return;
    out.insert(out.end(), mapped_meshes.begin(), mapped_meshes.end());
    for_each_shape([&](Ifc_Representation& r, OpenGL::MatrixStack& stack) {
        if (shared_items != 0) collect_shared_items(r, stack.top(), out, faces_as_held);
        collect_representation(r, stack, out, 0, faces_as_held);
    });
}

namespace {

// The geometry build's steps for a placed copy one by one, each rounding as it did: the
// placement (add_item_copies), the model's offset and scale (move_into_model_space), the file's
// placement (place_by_files).
struct Copy_Steps {
    OpenGL::Matrix place, space, by_file;
    bool mirrored = false, in_space = false, file_placed = false;

    void apply(OpenGL::Vector3d& p) const {
        place.transform_point(p);
        if (in_space) space.transform_point(p);
        if (file_placed) by_file.transform_point(p);
    }
};

Copy_Steps copy_steps(const Ifc_Product& product, int stage) {
    Copy_Steps steps;
    if (product.ObjectPlacement != nullptr) product.ObjectPlacement->get_matrix(steps.place);
    steps.mirrored = determinant_3x3(steps.place) < 0;
    const Ifc_Project* project = product.get_project();
    const double scale = project != nullptr && project->length_scale > 0 ? project->length_scale : 1.0;
    steps.in_space = stage >= 1;
    steps.space.translate(-global_model_offset.x, -global_model_offset.y, -global_model_offset.z);
    steps.space.scale(scale, scale, scale);
    const Ifc_File_Frame* file = product.owning_file;
    steps.file_placed = stage >= 2 && file != nullptr && file->is_placed();
    if (steps.file_placed) {
        steps.by_file.multiply(file->placement);
        steps.by_file.translate(file->position_mm.x / 1000, file->position_mm.y / 1000,
                                file->position_mm.z / 1000);
        steps.by_file.multiply_axes(file->axes[0], file->axes[1], file->axes[2]);
    }
    return steps;
}

// Calls each for every direct item with faces of the product's representations, in order.
template <typename Each> void for_each_shared_item(const Ifc_Product& product, Each&& each) {
    if (product.shared_items == 0 || product.Representation == nullptr) return;
    for (const Ifc_Representation* representation : product.Representation->shapes) {
        if (representation == nullptr) continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            const Ifc_Geometric_Representation_Item* g =
                item != nullptr ? item->as_geometric_item() : nullptr;
            if (g != nullptr && g->held_face_count() != 0) each(*g);
        }
    }
}

} // namespace

void Ifc_Product::make_shared_item_copies(std::vector<std::unique_ptr<OpenGL::Solid>>& out, int stage) const {
    if (shared_items == 0 || Representation == nullptr) return;
    const Copy_Steps steps = copy_steps(*this, stage);
    for_each_shared_item(*this, [&](const Ifc_Geometric_Representation_Item& g) {
        const OpenGL::Solid& mesh = g.held_mesh();
        auto copy = std::make_unique<OpenGL::Solid>();
        // Packed faces are placed from a list of their own for the call (the copy's arithmetic
        // walks a list), which goes back to the pool at once: the item's mesh stays packed.
        g.read_held_faces([&](const OpenGL::Solid& held, const OpenGL::Packed_Faces* packed) {
            if (packed == nullptr) {
                copy->append_placed_copy(held, steps.place, steps.mirrored);
                return;
            }
            OpenGL::Solid faces;
            faces.take_copy_flags(held);
            packed->unpack_into(faces);
            copy->append_placed_copy(faces, steps.place, steps.mirrored);
        });
        copy->append_edges(mesh);
        copy->colour_set = g.explicit_colour.set ? 1 : 0;
        copy->colour = g.explicit_colour.colour;
        const OpenGL::Color& c = copy->colour;
        copy->second_colour = {static_cast<uint8_t>(c.red / 2), static_cast<uint8_t>(c.green / 2),
                               static_cast<uint8_t>(c.blue / 2), c.alpha};
        copy->transform_edges(steps.place);
        copy->reset_bounds();
        if (steps.in_space) {
            copy->transform(steps.space);
            copy->reset_bounds();
        }
        if (steps.file_placed) {
            copy->transform(steps.by_file);
            copy->reset_bounds();
        }
        out.push_back(std::move(copy));
    });
}

bool Ifc_Product::shared_item_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max, int stage) const {
    OpenGL::BoundingBox box;
    bool any = false;
    if (shared_items == 0 || Representation == nullptr) return false;
    const Copy_Steps steps = copy_steps(*this, stage);
    // A copy's box is that of its faces' corners (Solid::get_bounds), each moved as the copy moves it.
    for_each_shared_item(*this, [&](const Ifc_Geometric_Representation_Item& g) {
        g.read_held_faces([&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
            OpenGL::Mesh_Faces(mesh, packed).for_each([&](const OpenGL::Face& f) {
                for (OpenGL::Vector3d p : {f.p0, f.p1, f.p2}) {
                    steps.apply(p);
                    box.include(p);
                }
                any = true;
            });
        });
    });
    if (!any) return false;
    min = box.min;
    max = box.max;
    return true;
}

// Without such items the walk of extend_mesh_bounds made each product's model matrix and a stack
// of matrices for nothing.
bool shapes_reach_beyond_solids(const Ifc_Product_Representation& representation) {
    for (const Ifc_Representation* shape : representation.shapes) {
        if (shape == nullptr) continue;
        for (Ifc_Representation_Item* item : shape->Items) {
            if (item == nullptr) continue;
            if (entity_cast<Ifc_Mapped_Item>(item) != nullptr) return true;
            const Ifc_Geometric_Representation_Item* g = item->as_geometric_item();
            if (g != nullptr && g->has_line_geometry()) return true;
        }
    }
    return false;
}

void Ifc_Product::compute_mesh_bounds(const OpenGL::Mesh_Corners* corners) {
    OpenGL::init_min_max(mesh_min, mesh_max);
    OpenGL::Vector3d lo, hi;
    for (const auto& s : solids)
        if (s->get_bounds(lo, hi)) widen(mesh_min, mesh_max, lo, hi);
    // The box of the copies the build would have kept, to the last bit.
    if (shared_items != 0 && !own_geometry && shared_item_bounds(lo, hi)) widen(mesh_min, mesh_max, lo, hi);
    if (!own_geometry)
        for (const Mapped_Mesh& m : mapped_meshes)
            if (m.mesh != nullptr && mesh_bounds(*m.mesh, m.matrix, corners, lo, hi))
                widen(mesh_min, mesh_max, lo, hi);
    if (Representation != nullptr && shapes_reach_beyond_solids(*Representation))
        for_each_shape([&](Ifc_Representation& r, OpenGL::MatrixStack& stack) {
            extend_mesh_bounds(r, stack, 0, corners);
        });
}

void Ifc_Product::extend_mesh_bounds(const Ifc_Representation& representation, OpenGL::MatrixStack& stack,
                                     int depth, const OpenGL::Mesh_Corners* corners) {
    if (depth > max_mapping_depth || OpenGL::walk_stopped()) return;
    OpenGL::Vector3d lo, hi;
    // Curves and other items drawn as lines have no mesh; their points count under the matrix.
    auto widen_by_lines = [&](Ifc_Geometric_Representation_Item& item) {
        if (item.has_line_geometry() && item.extend_line_bounds(stack.top(), lo, hi))
            widen(mesh_min, mesh_max, lo, hi);
    };
    for (Ifc_Representation_Item* item : representation.Items) {
        if (item == nullptr) continue;
        auto* mapped = entity_cast<Ifc_Mapped_Item>(item);
        const Ifc_Representation* inner = mapped != nullptr ? mapped->mapped_representation() : nullptr;
        if (inner == nullptr) {
            // Direct meshes are the product's own solids; only line items are read here.
            if (mapped == nullptr)
                if (Ifc_Geometric_Representation_Item* g = item->as_geometric_item()) widen_by_lines(*g);
            continue;
        }
        stack.push_top();
        mapped->apply_mapping(stack.top());
        extend_mesh_bounds(*inner, stack, depth + 1, corners);
        for (Ifc_Representation_Item* leaf : inner->Items) {
            Ifc_Geometric_Representation_Item* g = leaf != nullptr ? leaf->as_geometric_item() : nullptr;
            if (g == nullptr) continue;
            // Read as held: a mesh whose faces are packed keeps them packed.
            g->held_mesh();
            bool faced = false;
            g->read_held_faces([&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
                faced = mesh.first_face != nullptr || packed != nullptr;
                if (faced && !own_geometry && mesh_bounds(mesh, stack.top(), corners, lo, hi, packed))
                    widen(mesh_min, mesh_max, lo, hi);
            });
            if (!faced) widen_by_lines(*g);
        }
        stack.pop();
    }
}

bool Ifc_Product::get_mesh_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max) {
    if (mesh_min.x == DBL_MAX) compute_mesh_bounds();
    min = mesh_min;
    max = mesh_max;
    return min.x <= max.x;
}

OpenGL::Vector3d Ifc_Product::get_mesh_centre() {
    OpenGL::Vector3d lo, hi;
    if (!get_mesh_bounds(lo, hi)) return OpenGL::Vector3d(0, 0, 0);
    return OpenGL::Vector3d((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
}

OpenGL::Vector3d Ifc_Product::update_bounding_box() {
    get_mesh_bounds(world_min, world_max);
    if (world_min.x == DBL_MAX) {
        centre = OpenGL::Vector3d(0, 0, 0);
        return centre;
    }
    // The offset angle turns the drawn product about the model's z axis; the box follows only the
    // translation, as the view expects.
    world_min = world_min + offset;
    world_max = world_max + offset;
    centre = OpenGL::Vector3d((world_min.x + world_max.x) / 2, (world_min.y + world_max.y) / 2,
                              (world_min.z + world_max.z) / 2);
    return centre;
}

OpenGL::Vector3d Ifc_Product::get_bounding_box(OpenGL::Vector3d& min, OpenGL::Vector3d& max) {
    if (world_min.x == DBL_MAX) update_bounding_box();
    min = world_min;
    max = world_max;
    return max;
}

// The geometry build moved a placed file's own copies once more.
bool Ifc_File_Frame::is_placed() const {
    const OpenGL::Matrix identity;
    for (int k = 0; k < 16; ++k)
        if (placement.m[k] != identity.m[k]) return true;
    const OpenGL::Vector3d& p = position_mm;
    const OpenGL::Vector3d* a = axes;
    return p.x != 0 || p.y != 0 || p.z != 0 || a[0].x != 1 || a[0].y != 0 || a[0].z != 0 || a[1].x != 0 ||
           a[1].y != 1 || a[1].z != 0 || a[2].x != 0 || a[2].y != 0 || a[2].z != 1;
}
