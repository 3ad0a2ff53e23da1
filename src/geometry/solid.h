// The triangle mesh of a geometric item: a singly linked list of pooled faces with its colours, its
// feature edges as point pairs, its corner points and its cached bounds.
#pragma once

#include "geometry/edge_points.h"
#include "geometry/face.h"
#include "geometry/math_types.h"
#include "geometry/tolerant_map.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace OpenGL {

class Packed_Faces;

// An item's indexed colour map: one colour index per face in list order (negative: the face has
// none) into a table of colours, and an opacity byte.
struct Colour_Map {
    std::vector<Color> colours;
    std::vector<int> indices;
    std::uint8_t opacity = 255;
};

// An optional plane with a tolerance; a point passes when abs(n·p + d) <= tolerance, every point
// passes when there is no plane.
struct Plane_Filter {
    bool has_plane = false;
    Plane plane{Vector3f(0, 0, 1), 0};
    double tolerance = 0;

    bool passes(const Vector3d& p) const {
        return !has_plane || std::fabs(plane_distance(plane, p)) <= tolerance;
    }
};

// Worker index of the calling thread: 0 on the GUI thread, 1 to 8 on the builder threads; it picks
// the per-thread scratch buffers.
inline constexpr int worker_count = 9;

// One thread builds or changes a given solid at a time; a solid has no lock of its own. Faces come
// from and go back to the global face pool, which may be used from any thread.
// Solid::placed_by_matrix: not placed by a matrix; placed, origin not yet decided; placed with
// the coordinates' origin; placed with an origin of its own (decide_placed_origin).
inline constexpr std::uint8_t placed_by_matrix_undecided = 1;
inline constexpr std::uint8_t placed_by_matrix_near = 2;
inline constexpr std::uint8_t placed_by_matrix_far = 3;

class Solid {
public:
    // The one-byte members sit together after the colours, in the room before the first 8-byte
    // member: spread between the 8-byte ones they left 16 bytes of holes in every mesh (a roof
    // grid of 5,000 members holds 10,000 meshes to its load's end).
    std::uint8_t colour_set = 0;
    Color colour{192, 192, 192, 255};
    Color second_colour{192, 192, 192, 255};
    // Set when edges is one line strip instead of consecutive point pairs.
    std::uint8_t polyline = 0;
    std::uint8_t edges_simplified = 0;
    std::uint8_t oriented = 0;
    std::uint8_t edge_set_method = 0;
    std::uint8_t textured = 0;
    // Set for a geometric item's own mesh, kept in the file's units and placed by its products' or
    // mapped items' matrices (placed_by_matrix_undecided): far out it is mostly the matrix that
    // lies far, so its lists keep the coordinates' origin (see render_origin), unless its corners
    // themselves lie far from its own origin once scaled to model units (decide_placed_origin).
    // Never copied to other meshes.
    std::uint8_t placed_by_matrix = 0;
    // Feature edges as consecutive point pairs, or one line strip when polyline is set; packed
    // once made (see Edge_Points).
    Edge_Points edges;
    double volume_factor = 1.0;
    Colour_Map* colour_map = nullptr; // not owned
    // The mesh as it was before a cut; point-in-solid tests use it when set.
    std::unique_ptr<Solid> uncut;
    Seldom_Vector_Set corners;
    // min.x = +DBL_MAX means not computed.
    BoundingBox bounds;
    Face* first_face = nullptr;
    std::uint32_t face_count = 0;

    Solid();
    virtual ~Solid();
    Solid(const Solid&) = delete;
    Solid& operator=(const Solid&) = delete;

    // Face list (solid.cpp).
    void clear_faces();
    void add_face(Face* face);
    Face* insert_face_after(Face* after, Face* face);
    Face* append_face_at(Face* last, Face* face);
    void take_faces(Solid& other);
    void move_faces_from(Solid& other);
    void take_edges(Solid& other);

    // The point the drawing lists hold the corners relative to (render_origin_near of the first
    // corner or edge end): the origin of the coordinates while the mesh lies near it (or is placed
    // by a matrix), else one of the mesh's own, which the passes step to in double precision.
    // Reads the mesh only; packed: its faces while they are packed (Mesh_Faces).
    Vector3d render_origin(const Packed_Faces* packed = nullptr) const;
    // For a mesh placed by a matrix, decided once, before its lists are first made: whether its
    // first corner scaled to model units (scale: the file's length unit in model units) lies
    // farther than own_render_origin_beyond from the mesh's own origin (a map coordinate in the
    // corners under an identity placement): its lists then hold the corners relative to that
    // corner rounded to whole file units, and the passes step there in double precision. Later
    // calls change nothing. One thread. packed: the faces while they are packed (Mesh_Faces).
    void decide_placed_origin(double scale, const Packed_Faces* packed = nullptr);
    // Immediate-mode drawing, corners less origin (render_origin()); needs a current GL context.
    // packed: the faces while they are packed, drawn as the list would draw them (Mesh_Faces).
    void draw_triangles(bool use_colour_map, const Vector3d& origin,
                        const Packed_Faces* packed = nullptr) const;
    void draw_triangles_textured(Texture_Binder bind, const Vector3d& origin,
                                 const Packed_Faces* packed = nullptr) const;
    // The corners alone, as draw_triangles(false) gives them, without normals.
    void draw_corners(const Vector3d& origin, const Packed_Faces* packed = nullptr) const;
    void draw_lines(const Vector3d& origin) const;

    // Feature edges (feature_edges.cpp). worker_index 0 to 8 picks the caller's scratch buffer.
    void compute_edges(int worker_index);
    void compute_edges_by_set();
    // Rewrites the edge list once into corner-to-corner segments (edge_simplification.cpp).
    void get_edges();

    // Appends the cut segment of every face the plane cuts, a then b (face_intersection.cpp).
    void section_segments(const Plane& plane, std::vector<Vector3d>& out) const;

    // Mesh building and repair.
    // A triangle degenerate by bound adds nothing.
    void add_triangle(const Vector3d& p, const Vector3d& q, const Vector3d& r,
                      const Degenerate_Bound& bound = Degenerate_Bound{});
    // A quad whose first half is degenerate (by bound) adds nothing.
    void add_quad(const Vector3d& p, const Vector3d& q, const Vector3d& r, const Vector3d& s,
                  const Degenerate_Bound& bound = Degenerate_Bound{});
    // The volume factor, orientation and edge method a solid takes on with other's faces appended.
    void take_copy_flags(const Solid& other);
    void append_copy(const Solid& other);
    // As append_copy, other's faces read from packed while they are packed (other's list is then
    // empty); the same faces in the same order as other unpacked gives. Null: append_copy.
    void append_copy(const Solid& other, const Packed_Faces* packed);
    // other's faces placed by matrix, mirrored (p1 and p2 traded, the normal negated) when the
    // matrix turns the faces inside out: the same faces, bit for bit and in the same order, as
    // append_copy, transform and (mirrored) flip_faces give a solid without faces, in one walk.
    // Leaves this solid's edges and corners alone; other must not be this solid.
    void append_placed_copy(const Solid& other, const Matrix& matrix, bool mirrored);
    // append_placed_copy's faces with their points alone placed (and traded where mirrored): each
    // keeps other's normal. For a copy that transform moves before anything reads its normals
    // (the geometry build's copies, moved into model space): transform forms every normal again
    // from the points, so the normals come out the same bits as append_placed_copy's would.
    void append_placed_points(const Solid& other, const Matrix& matrix, bool mirrored);
    // The edges alone moved by matrix, as transform moves them.
    void transform_edges(const Matrix& matrix);
    void append_edges(const Solid& other);
    void merge_point_set(const Solid& other);
    void reset_bounds();
    bool get_bounds(Vector3d& min, Vector3d& max);
    bool transformed_bounds(const Matrix& matrix, Vector3d& min, Vector3d& max) const;
    void transform(const Matrix& matrix);
    // transform, with the bounds get_bounds would give next formed in the same walk of the faces
    // (for a solid with faces; one without is left to get_bounds). For a solid whose faces are
    // changed afterwards only by calls that reset its bounds (as the cuts' do).
    void transform_with_bounds(const Matrix& matrix);
    void flip_faces();
    // Removes the invalid faces before stop (null: all), keeping the others' order; a sliver whose
    // far corner lies the weld or more off its longest side stays (it covers the surface there).
    void remove_invalid_faces(const Face* stop = nullptr);
    void orient_outward();
    bool contains_point(const Vector3d& p, const Vector3f& direction) const;

    // Booleans and clipping.
    void unite(Solid& other);
    // Without edges the difference computes no feature edges, before or after the cut, and leaves
    // the mesh without any: for a mesh that other meshes only copy the faces of.
    // With faces_valid the caller knows every face to be valid (as after an earlier difference):
    // the faces a large difference keeps unchanged are not tested again.
    void subtract(Solid& other, int worker_index, bool with_edges = true, bool faces_valid = false);
    // Splits every face at the corners of other faces that lie on its sides (within reach of a
    // side's line, further than reach from its ends): the T-junctions a cut leaves where it split
    // a face along a plane and not the face beside it. Each side is then met by the sides of the
    // faces beside it, corner to corner. Corners within the point tolerance of one another are made
    // one first (a face left with two equal corners goes). A split face loses its texture. The number
    // of faces split or dropped.
    std::uint32_t split_sides_at_corners(double reach);
    void intersect(Solid& other);
    // kept, when given, receives the first of the faces a large difference kept unchanged, which
    // follow those it made (null for none).
    void boolean_operation(Solid& other, int kind, int worker_index, bool with_edges = true,
                           Face** kept = nullptr);
    static void split_copy(const Solid& a, const Solid& b, Solid& out);
    // With crossings, the splits of one run share their edges' crossings (face_intersection.h).
    void split_by_face(const Face& cutter, Edge_Crossings* crossings = nullptr);
    // Moves the faces into near (those whose boxes overlap the box strictly) and far, each list in
    // the reverse of their order here; this solid is left without faces.
    void partition_by_box(const Vector3d& min, const Vector3d& max, Solid& far, Solid& near);
    void clip_by_plane(const Plane& plane, bool cap);
    static void clipped_copy(Solid& source, const Plane& plane, Solid& front, Solid& back);

    // Areas, volumes and centroids.
    double area() const;
    double volume(std::uint8_t& doubtful);
    void centre_point(Vector3d& out);
    void surface_centroid(Vector3d& point, double& weight) const;
    void oriented_areas(double out[6]);
    // The area and the six oriented sums of the mesh as matrix (null: none) would move it, from the
    // faces as they are: no copy is made. packed: the faces while they are packed, read in place.
    void measure_shape(const Matrix* matrix, double& area, double oriented[6],
                       const Packed_Faces* packed = nullptr) const;

    // Snapping, ray hits and corner points.
    void build_corner_points();
    // packed: the faces while they are packed (Mesh_Faces), read in place.
    bool intersect_ray(const Vector3d& from, const Vector3d& to, Vector3d& hit,
                       const Packed_Faces* packed = nullptr) const;
    double nearest_face_plane(const Vector3d& point, Plane& plane) const;
    // As nearest_face_plane, the faces read from packed while they are packed, as they are: packed
    // faces cannot be turned, so the caller orients them first (the mesh is then marked oriented).
    double nearest_face_plane(const Vector3d& point, Plane& plane, const Packed_Faces* packed) const;
    void group_faces_by_plane(Plane_Map<std::vector<Face*>>& groups);
    bool nearest_corner(Vector3d& point, const Plane_Filter& filter);
    void corners_near(std::vector<Vector3d>& out, const Plane_Filter& filter);
    double nearest_edge(Vector3d& point, Vector3d& end, const Plane_Filter& filter) const;

    // Coplanar region remeshing.
    void coplanar_regions(std::vector<std::set<Face*>>& regions);
    void remesh_coplanar_regions();
};

// What counting a ray's crossings works in (detail::crossings_inside), kept by its caller from one
// ray to the next.
struct Crossing_Scratch {
    std::vector<Vector3d> counted;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> group;
};

// A solid's faces as its ray-parity test reads them, packed in the order of its list for many
// tests against the same mesh: contains_point answers as Solid::contains_point does on the faces
// as they were when taken (those of the uncut mesh where the solid keeps one). A face changed
// since is taken again with refresh; faces added or removed need a new one. The faces a ray of
// a direction can cross (those not parallel to it) are kept for the last few directions asked
// again: a boolean tests each piece on both sides along its normal, and the pieces of a cut share
// a few normals, while most of a mesh's faces lie parallel to each. A direction asked once only
// (the faces' own normals of a smooth mesh turned outward) keeps nothing.
class Parity_Faces {
public:
    explicit Parity_Faces(const Solid& solid);
    bool contains_point(const Vector3d& p, const Vector3f& direction) const;
    // contains_point of p and of q along one direction, answered as two calls would, the faces
    // walked once.
    void contains_points(const Vector3d& p, const Vector3d& q, const Vector3f& direction, bool& p_inside,
                         bool& q_inside) const;
    // Takes the index-th face of the list again.
    void refresh(std::size_t index);

private:
    struct Entry {
        double nx, ny, nz; // the face's normal
        double offset;     // the normal's dot product with the face's first corner
        const Face* face;
        std::size_t index; // into entries_
        // The face's box widened far beyond what the side tests' rounding lets a point stray
        // from the face and still pass them (infinite for a face too thin for that bound): a
        // ray's point outside it is passed without the tests.
        Vector3d low, high;
    };
    struct Crossing {
        std::size_t index; // into entries_
        double along;      // the normal's dot product with the direction: not 0
    };
    void contains_points(const Vector3d& p, const Vector3d* q, const Vector3f& direction, bool& p_inside,
                         bool& q_inside) const;
    struct Direction_Faces {
        Vector3f direction;
        bool used = false;
        bool kept = false; // faces holds the crossings
        std::vector<Crossing> faces;
    };
    static constexpr std::size_t kept_directions = 6;
    static Entry entry_of(const Face& f, std::size_t index);
    // The faces kept for the direction, null for one not asked before (then noted).
    const std::vector<Crossing>* crossings(const Vector3f& direction) const;

    std::vector<Entry> entries_;
    mutable std::vector<Vector3d> hits_;
    mutable std::vector<Vector3d> second_hits_;
    mutable Crossing_Scratch scratch_;
    mutable std::array<Direction_Faces, kept_directions> directions_;
    mutable std::size_t next_direction_ = 0;
};

} // namespace OpenGL
