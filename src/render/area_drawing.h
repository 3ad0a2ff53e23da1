// Drawing an area selection from display lists made when the selection changes, instead of sending
// every face every frame: a selection of all the areas of a railway's sleepers holds tens of millions
// of faces, but only a few hundred distinct shared meshes, each placed thousands of times. Each
// shared mesh becomes one list called under each placement's matrix; the other faces of a product
// (areas of its own solids, meshes it alone places) become one list per product. The product's user
// offset is applied when the lists are called, so moving a product needs no new lists.
#pragma once

#include "geometry/math_types.h"
#include "render/area_shapes.h"

#include <QtCore/QPointer>

#include <cstddef>
#include <cstdint>
#include <vector>

class AreaSelection;
class Ifc_Product;
class QOpenGLContextGroup;

namespace OpenGL {
struct Face;
}

class Area_Drawing {
public:
    Area_Drawing() = default;
    Area_Drawing(const Area_Drawing&) = delete;
    Area_Drawing& operator=(const Area_Drawing&) = delete;
    // Deletes the lists when their context group is current; a group that is gone took them along.
    ~Area_Drawing();

    // Draws the faces of the selection as filled triangles in the GL state the caller set (colour,
    // blending, stipple, depth, program), under the current modelview and projection; the lists
    // are made again first when the selection changed since the last call or the context group is
    // another. With skip_unseen, pieces whose box lies outside the view are left out and pieces of
    // many faces whose box covers less than half a pixel are drawn as their box (as the product
    // passes draw such products). Without a current Qt context every face is sent as it is.
    // camera, when given, is the modelview the caller loaded (in double precision): pieces far from
    // the coordinates' origin are then drawn from an origin of their own under it (see
    // OpenGL::Record_Matrix), else stepped there by GL's own sums.
    void draw(const AreaSelection& areas, bool skip_unseen, const double* camera = nullptr);
    // Deletes the lists when the context group they were made in is current or gone (then they
    // went with it); false, keeping them, while that group lives and is not current.
    bool release();

    // Lists alive, and the times the lists were made (for tests and benchmarks).
    std::size_t list_count() const { return lists_.size(); }
    std::uint64_t builds() const { return builds_; }

private:
    struct Run {
        const Ifc_Product* product = nullptr;
        OpenGL::Matrix to_product;
        // The run's faces: a selected area's list, or a placed mesh's faces read in place; they
        // stay while the selection's revision does.
        Face_Run faces;
    };
    // One call: a list (0 when it could not be made) drawn under the product's offset and the
    // matrix, with the box of what it draws in the list's frame; runs first .. last stand in for
    // a missing list.
    struct Piece {
        const Ifc_Product* product = nullptr;
        OpenGL::Matrix matrix;
        unsigned list = 0;
        OpenGL::Vector3d lo{0, 0, 0}, hi{-1, -1, -1};
        // The point the list's corners are given relative to (zero near the origin).
        OpenGL::Vector3d origin{0, 0, 0};
        std::size_t faces = 0;
        std::size_t first = 0, last = 0;
        bool own_matrices = false; // runs' matrices are inside the list
    };
    void build(const AreaSelection& areas, QOpenGLContextGroup* group);
    void draw_piece_runs(const Piece& piece) const;

    QPointer<QOpenGLContextGroup> group_;
    bool built_ = false;
    std::uint64_t revision_ = 0;
    std::uint64_t builds_ = 0;
    std::vector<Run> runs_;
    std::vector<Piece> pieces_;
    std::vector<unsigned> lists_;
    // Normal and four corners of each face of the stand-in boxes of one call.
    std::vector<OpenGL::Vector3d> stand_ins_;
};

// Off: Area_Drawing::draw sends every face at every call, as the view drew selections before it
// had lists (for comparing pictures and timings).
extern bool draw_areas_from_lists;

// Every face of the selection sent at every call, each run under its product's offset and matrix.
void draw_areas_immediately(const AreaSelection& areas);

// The drawing kept for the selection at this address. A selection later made at the same address
// has another revision, so it never finds the lists of the one before.
Area_Drawing& area_drawing_of(const AreaSelection& areas);
