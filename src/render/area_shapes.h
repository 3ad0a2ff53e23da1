// The planar areas of a product made of placed shared meshes, worked out once for every product
// that places the same meshes the same way relative to each other (a railway's sleepers, a
// building's repeated windows), so that selecting all the areas of thousands of such products
// costs a few operations per product instead of one area record per plane. Headless; GUI thread
// only (grouping turns the shared meshes' faces outward).
#pragma once

#include "geometry/face.h"
#include "geometry/math_types.h"
#include "geometry/mesh_faces.h"
#include "render/measure_points.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Ifc_Product;

namespace OpenGL {
class Packed_Faces;
class Solid;
} // namespace OpenGL

// The faces of one run of a selection, in order: a list of faces, or every face of a mesh as it
// is held (packed faces read in place, Mesh_Faces). key() is the same for two runs exactly when
// they read the same faces of the same holder (drawing makes one list for such runs).
class Face_Run {
public:
    explicit Face_Run(const std::vector<const OpenGL::Face*>& faces) noexcept : list_(&faces), key_(&faces) {}
    // packed: the mesh's faces while they are packed, else null; both outlive the run.
    Face_Run(const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* packed, const void* key) noexcept
        : mesh_(&mesh), packed_(packed), key_(key) {}

    std::size_t size() const noexcept {
        return list_ != nullptr ? list_->size() : OpenGL::Mesh_Faces(*mesh_, packed_).count();
    }
    bool empty() const noexcept { return size() == 0; }
    // Whether the faces are read from packed faces.
    bool packed() const noexcept { return list_ == nullptr && OpenGL::Mesh_Faces(*mesh_, packed_).packed(); }
    const void* key() const noexcept { return key_; }
    // Calls visit(const Face&) for each face in order; a packed face is made for the call.
    template <class Visit> void for_each(Visit&& visit) const {
        if (list_ != nullptr) {
            for (const OpenGL::Face* f : *list_)
                visit(*f);
            return;
        }
        OpenGL::Mesh_Faces(*mesh_, packed_).for_each(visit);
    }

private:
    const std::vector<const OpenGL::Face*>* list_ = nullptr;
    const OpenGL::Solid* mesh_ = nullptr;
    const OpenGL::Packed_Faces* packed_ = nullptr;
    const void* key_ = nullptr;
};

// The shape frame is the mesh frame of a product's first placement, scaled to the product frame's
// units: a product's faces are its block's affine matrix applied to the shape's.
struct Area_Shape {
    struct Placement {
        const OpenGL::Solid* mesh = nullptr;
        OpenGL::Matrix to_shape; // mesh frame to shape frame
        // The mesh as the measures found it (its faces held while they are packed).
        Measure_Mesh source;
        // The mesh's faces as the shape reads them, in place, while they are packed (held by
        // source), else null: the mesh's own list is read.
        const OpenGL::Packed_Faces* packed = nullptr;
    };
    // A face of a group: in the mesh's list, or else the number-th of its placement's packed faces.
    struct Shape_Face {
        const OpenGL::Face* face = nullptr;
        std::uint32_t number = 0;
        std::uint32_t placement = 0;
    };
    struct Group {
        OpenGL::Plane plane{OpenGL::Vector3f(0, 0, 0), 0}; // shape frame
        // Faces of the placed meshes, indexes into faces.
        std::uint32_t first = 0, count = 0;
        // With the repeated faces counted once, as SelectedArea::area and centroid do.
        double area = 0;
        OpenGL::Vector3d centroid{0, 0, 0};
    };
    std::vector<Placement> placements;
    std::vector<Group> groups;
    std::vector<Shape_Face> faces;
    double total_area = 0;

    // The face, read from the list or its packed faces (in the mesh frame).
    OpenGL::Face face(const Shape_Face& f) const;
    // Every face of the placement's mesh, for drawing under the placement's matrix; no copy of
    // packed faces is made (the meshes stay packed and the shape holds no faces of its own).
    Face_Run placement_faces(std::size_t placement) const;
};

// A product of the shape: the affine matrix from the shape frame to the product frame (close to
// a rotation: the placement's scale is in the shape), its inverse, and each placement's item
// matrix (mesh frame to product frame).
struct Area_Block {
    Ifc_Product* product = nullptr;
    std::shared_ptr<const Area_Shape> shape;
    OpenGL::Matrix to_product;
    OpenGL::Matrix to_shape;
    double determinant = 1;
    std::vector<OpenGL::Matrix> item_matrices;
    double stamp = 0;

    // The group's area in the product frame.
    double group_area(const Area_Shape::Group& g) const;
};

// Shapes already worked out, looked up by their meshes and relative placements. Entries hold the
// shapes weakly: a shape lives as long as some block uses it, and the blocks' faces keep its meshes
// alive, so a key's mesh addresses can never name other meshes.
class Area_Shape_Cache {
public:
    // The block of every area of the product; false when the product has own solids, no mapped
    // mesh, or a first placement that is not a rotation with one scale (such products take the
    // per-plane way).
    bool block_of(Ifc_Product* product, Area_Block& out);
    void clear() { shapes_.clear(); }

private:
    std::map<std::vector<std::int64_t>, std::weak_ptr<const Area_Shape>> shapes_;
};

// The faces of a mapped item moved by m; a mirroring matrix reverses the corners so that they keep
// running counter-clockwise about the moved normal.
OpenGL::Face moved_area_face(const OpenGL::Face& f, const OpenGL::Matrix& m, bool mirrored);
bool mirrors(const OpenGL::Matrix& m);
// The area and area-weighted centre of faces, those repeating an earlier face (the same three
// corners in the same order, each within 1e-6) counted once when skip_repeats is set.
void area_and_centroid(const std::vector<const OpenGL::Face*>& faces, bool skip_repeats, double& area,
                       OpenGL::Vector3d& centroid);
std::vector<const OpenGL::Face*> without_repeated_faces(const std::vector<const OpenGL::Face*>& faces);
