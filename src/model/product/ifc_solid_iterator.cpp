/*
 * Gathers the meshes of one product into a single list that first and next walk. set_product picks
 * one of three sources: the product's own solids, copies of shared items made by the product, or
 * transformed copies of the meshes its mapped items reach. meshes_ holds plain pointers for the
 * walk, while copies_ owns whatever was made here. The options take effect during collection, so
 * they must be set beforehand.
 */
#include "model/product/ifc_solid_iterator.h"

#include "geometry/solid.h"
#include "model/core/ifc_representation_item.h"
#include "model/product/ifc_product.h"

#include <algorithm>

namespace {

// Uses the upper 3x3 part only, leaving out the translation. Mirroring in x, with diagonal -1, 1,
// 1, gives -1; a negative result means the mapping reverses orientation.
double determinant_3x3(const OpenGL::Matrix& m) {
    const double* a = m.m;
    return a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
           a[8] * (a[1] * a[6] - a[5] * a[2]);
}

} // namespace

Ifc_Solid_Iterator::Ifc_Solid_Iterator() = default;

Ifc_Solid_Iterator::~Ifc_Solid_Iterator() {
    clear();
}

void Ifc_Solid_Iterator::set_product(Ifc_Product* product) {
    // Returns before the options are looked at, so changing them for the same product needs a
    // clear first.
    if (product && product == product_) return;
    clear();
    product_ = product;
    if (!product || product->split) return;
    if (!product->solids.empty()) {
        // Orienting and edge preparation change the product's own solids in place, not copies.
        for (const auto& s : product->solids) {
            if (orient) s->orient_outward();
            if (prepare_edges) s->get_edges();
            meshes_.push_back(s.get());
        }
        return;
    }
    // Meshes of a representation shared by products: the copies the product would own, to the
    // last bit, with the own solids' treatment.
    if (product->shared_items != 0 && !product->own_geometry) {
        product->make_shared_item_copies(copies_);
        for (const auto& c : copies_) {
            if (orient) c->orient_outward();
            if (prepare_edges) c->get_edges();
            meshes_.push_back(c.get());
        }
        return;
    }
    // The shared meshes as held: packed faces are copied from where they are packed.
    std::vector<Mapped_Mesh> reached;
    product->collect_mapped_meshes(reached, true);
    for (const Mapped_Mesh& mapped : reached) {
        if (!mapped.mesh) continue;
        auto copy = std::make_unique<OpenGL::Solid>();
        bool faced = false;
        const auto take = [&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed) {
            faced = mesh.first_face != nullptr || packed != nullptr;
            // faced is set before this return, so a mesh with faces still yields a copy when only
            // edges are wanted. orient brings the faces in even with copy_faces off.
            if (!faced || !(copy_faces || orient)) return;
            copy->append_copy(mesh, packed);
            copy->colour_set = mesh.colour_set;
            copy->colour = mesh.colour;
            copy->second_colour = mesh.second_colour;
        };
        if (mapped.item != nullptr)
            mapped.item->read_held_faces(take);
        else
            take(*mapped.mesh, nullptr);
        if (!faced) continue;
        if (orient) copy->orient_outward();
        if (copy_edges || prepare_edges) copy->append_edges(*mapped.mesh);
        if (prepare_edges) copy->get_edges();
        copy->transform(mapped.matrix);
        // A mirroring mapping turns the faces inside out; reversing them keeps them outward.
        if (determinant_3x3(mapped.matrix) < 0) copy->flip_faces();
        copies_.push_back(std::move(copy));
    }
    for (const auto& c : copies_)
        meshes_.push_back(c.get());
}

OpenGL::Solid* Ifc_Solid_Iterator::first() {
    index_ = 0;
    return current();
}

OpenGL::Solid* Ifc_Solid_Iterator::next() {
    // Clamped to the size: with three meshes the index runs 0, 1, 2, 3 and then stays at 3.
    index_ = std::min<std::uint32_t>(index_ + 1, static_cast<std::uint32_t>(meshes_.size()));
    return current();
}

OpenGL::Solid* Ifc_Solid_Iterator::current() const {
    return index_ < meshes_.size() ? meshes_[index_] : nullptr;
}

bool Ifc_Solid_Iterator::current_is_copy() const {
    // With own solids there are no copies, so this is false up to the end of the walk; otherwise
    // both lists are equally long and it is true from index 0.
    return index_ >= meshes_.size() - copies_.size();
}

// Frees the copies, so pointers to them from earlier calls end here; own solids and the options
// stay.
void Ifc_Solid_Iterator::clear() {
    copies_.clear();
    meshes_.clear();
    index_ = 0;
    product_ = nullptr;
}

void Ifc_Solid_Iterator::get_total_bounds(OpenGL::Vector3d& min, OpenGL::Vector3d& max) const {
    OpenGL::init_min_max(min, max);
    for (OpenGL::Solid* s : meshes_) {
        OpenGL::Vector3d lo, hi;
        // Meshes without bounds are skipped, so they cannot distort the total.
        if (!s->get_bounds(lo, hi)) continue;
        min = OpenGL::Vector3d(std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z));
        max = OpenGL::Vector3d(std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z));
    }
}
