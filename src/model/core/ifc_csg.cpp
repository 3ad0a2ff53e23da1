/*
 * Turns the simple CSG shapes into meshes with feature edges and gives a CSG solid the faces of
 * its root. Constructors only read the record: argument 0 is the placement, the dimensions start
 * at argument 1. Each primitive's build_mesh then leaves a mesh that has faces alone, refuses
 * dimensions that are not finite, sends its local points through the placement matrix, adds faces
 * and edges and ends with finish. The round shapes share one source for their segment count. A CSG
 * solid has no shape of its own, so its root must be built before it can copy.
 */
#include "model/core/ifc_csg.h"

#include "model/core/ifc_booleans.h"
#include "model/core/ifc_curves.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/core/ifc_placements.h"

#include "step/step_entity.h"

#include <cmath>
#include <initializer_list>

using OpenGL::Vector3d;

namespace {

// The angle step of the round primitives comes from the settings' default element
// group at each build, not from the tessellation counts of the current product.
double round_step(int& n) {
    // Above zero in every case, since default_revolve_segments falls back to 72, so the division
    // is defined. 72 segments give a step of 5 degrees.
    n = default_revolve_segments();
    return 2 * OpenGL::pi / n;
}

} // namespace

// ---------------------------------------------------------------- primitive base

Ifc_Csg_Primitive_3D::Ifc_Csg_Primitive_3D(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    Position = referenced_as<Ifc_Axis2_Placement3D>(record, 0);
}

void Ifc_Csg_Primitive_3D::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Position, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

OpenGL::Matrix Ifc_Csg_Primitive_3D::placement() const {
    OpenGL::Matrix m;
    if (Position != nullptr) Position->apply_to_matrix(m);
    return m;
}

// Edges lie in the mesh as pairs of consecutive points, so both ends are pushed or neither: a
// single point would shift every later pair.
void Ifc_Csg_Primitive_3D::add_edge(const Vector3d& a, const Vector3d& b) {
    if (Vector3d::near_equal(a, b)) return;
    mesh().edges.push_back(a);
    mesh().edges.push_back(b);
}

bool Ifc_Csg_Primitive_3D::finite(std::initializer_list<double> dimensions) {
    for (double d : dimensions)
        if (!std::isfinite(d)) return false;
    return true;
}

void Ifc_Csg_Primitive_3D::finish() {
    mesh().edges_simplified = 1;
    mesh().oriented = 1;
}

// ---------------------------------------------------------------- block

Ifc_Block::Ifc_Block(const Step_Entity& record) : Ifc_Csg_Primitive_3D(record) {
    XLength = record.get_real(1);
    YLength = record.get_real(2);
    ZLength = record.get_real(3);
}

void Ifc_Block::build_mesh() {
    if (mesh().face_count > 0 || !finite({XLength, YLength, ZLength})) return;
    const OpenGL::Matrix m = placement();
    const double X = XLength, Y = YLength, Z = ZLength;
    // Corners 0 to 3 go round the base at z = 0 and corner i + 4 lies above corner i; the face and
    // edge lists below rest on this numbering.
    const double corners[8][3] = {{0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0},
                                  {0, 0, Z}, {X, 0, Z}, {X, Y, Z}, {0, Y, Z}};
    Vector3d p[8];
    for (int i = 0; i < 8; ++i)
        m.transform_xyz(corners[i][0], corners[i][1], corners[i][2], p[i]);
    // The base runs against the corners' order so that its normal points down; the top, 4 to 7,
    // follows the order and points up.
    mesh().add_quad(p[0], p[3], p[2], p[1]);
    add_edge(p[0], p[1]);
    add_edge(p[1], p[2]);
    add_edge(p[2], p[3]);
    add_edge(p[0], p[3]);
    mesh().add_quad(p[1], p[2], p[6], p[5]);
    // Each side adds only edges that no earlier face has added, so the twelve are stored once
    // each: four with the base, then three, two, two and one.
    add_edge(p[2], p[6]);
    add_edge(p[6], p[5]);
    add_edge(p[5], p[1]);
    mesh().add_quad(p[2], p[3], p[7], p[6]);
    add_edge(p[6], p[7]);
    add_edge(p[7], p[3]);
    mesh().add_quad(p[0], p[4], p[7], p[3]);
    add_edge(p[7], p[4]);
    add_edge(p[4], p[0]);
    mesh().add_quad(p[0], p[1], p[5], p[4]);
    add_edge(p[4], p[5]);
    mesh().add_quad(p[4], p[5], p[6], p[7]);
    finish();
}

// ---------------------------------------------------------------- pyramid

Ifc_Rectangular_Pyramid::Ifc_Rectangular_Pyramid(const Step_Entity& record) : Ifc_Csg_Primitive_3D(record) {
    XLength = record.get_real(1);
    YLength = record.get_real(2);
    Height = record.get_real(3);
}

void Ifc_Rectangular_Pyramid::build_mesh() {
    if (mesh().face_count > 0 || !finite({XLength, YLength, Height})) return;
    const OpenGL::Matrix m = placement();
    const double X = XLength, Y = YLength;
    Vector3d p0, p1, p2, p3, apex;
    m.transform_xyz(0, 0, 0, p0);
    m.transform_xyz(X, 0, 0, p1);
    m.transform_xyz(X, Y, 0, p2);
    m.transform_xyz(0, Y, 0, p3);
    m.transform_xyz(X / 2, Y / 2, Height, apex);
    mesh().add_quad(p0, p3, p2, p1);
    add_edge(p0, p1);
    add_edge(p1, p2);
    add_edge(p2, p3);
    add_edge(p0, p3);
    mesh().add_triangle(p1, p2, apex);
    add_edge(p2, apex);
    add_edge(apex, p1);
    mesh().add_triangle(p2, p3, apex);
    add_edge(apex, p3);
    mesh().add_triangle(p0, apex, p3);
    add_edge(apex, p0);
    mesh().add_triangle(p0, p1, apex);
    finish();
}

// ---------------------------------------------------------------- cone

Ifc_Right_Circular_Cone::Ifc_Right_Circular_Cone(const Step_Entity& record) : Ifc_Csg_Primitive_3D(record) {
    Height = record.get_real(1);
    BottomRadius = record.get_real(2);
}

void Ifc_Right_Circular_Cone::build_mesh() {
    if (mesh().face_count > 0 || !finite({Height, BottomRadius})) return;
    const OpenGL::Matrix m = placement();
    int n = 0;
    const double step = round_step(n);
    const double R = BottomRadius;
    Vector3d centre, top, p;
    m.transform_xyz(0, 0, 0, centre);
    m.transform_xyz(0, 0, Height, top);
    m.transform_xyz(R, 0, 0, p);
    double a = 0;
    // Each pass joins rim point p to the next point q with one base and one side triangle. At i =
    // n the angle is a full turn and q meets the first point within rounding, which closes the rim
    // and adds the side edge at angle 0.
    for (int i = 1; i <= n; ++i) {
        a += step;
        Vector3d q;
        m.transform_xyz(R * std::cos(a), R * std::sin(a), 0, q);
        mesh().add_triangle(q, p, centre);
        mesh().add_triangle(p, q, top);
        add_edge(p, q);
        add_edge(q, top);
        p = q;
    }
    finish();
}

// ---------------------------------------------------------------- cylinder

Ifc_Right_Circular_Cylinder::Ifc_Right_Circular_Cylinder(const Step_Entity& record)
    : Ifc_Csg_Primitive_3D(record) {
    Height = record.get_real(1);
    Radius = record.get_real(2);
}

void Ifc_Right_Circular_Cylinder::build_mesh() {
    if (mesh().face_count > 0 || !finite({Height, Radius})) return;
    const OpenGL::Matrix m = placement();
    int n = 0;
    const double step = round_step(n);
    const double R = Radius, H = Height;
    Vector3d c0, c1, p0, p1;
    m.transform_xyz(0, 0, 0, c0);
    m.transform_xyz(0, 0, H, c1);
    m.transform_xyz(R, 0, 0, p0);
    m.transform_xyz(R, 0, H, p1);
    double a = 0;
    // A pass adds one slice: base triangle, side quad and top triangle, the last wound the other
    // way from the base because it faces up.
    for (int i = 1; i <= n; ++i) {
        a += step;
        Vector3d q0, q1;
        m.transform_xyz(R * std::cos(a), R * std::sin(a), 0, q0);
        m.transform_xyz(R * std::cos(a), R * std::sin(a), H, q1);
        mesh().add_triangle(q0, p0, c0);
        add_edge(p0, q0);
        mesh().add_quad(p0, q0, q1, p1);
        add_edge(q0, q1);
        mesh().add_triangle(p1, q1, c1);
        add_edge(p1, q1);
        p0 = q0;
        p1 = q1;
    }
    finish();
}

// ---------------------------------------------------------------- sphere

Ifc_Sphere::Ifc_Sphere(const Step_Entity& record) : Ifc_Csg_Primitive_3D(record) {
    Radius = record.get_real(1);
}

void Ifc_Sphere::build_mesh() {
    if (mesh().face_count > 0 || !finite({Radius})) return;
    const OpenGL::Matrix m = placement();
    int n = 0;
    const double step = round_step(n);
    // Latitude uses the longitude's step, so half as many bands reach from pole to pole: 72
    // segments give 36 bands of 5 degrees.
    const int bands = n / 2;
    const double R = Radius;
    auto at = [&](double b, double l) {
        Vector3d out;
        m.transform_xyz(R * std::cos(b) * std::cos(l), R * std::cos(b) * std::sin(l), R * std::sin(b), out);
        return out;
    };
    Vector3d north, south;
    m.transform_xyz(0, 0, R, north);
    m.transform_xyz(0, 0, -R, south);
    // The highest ring, counted up from the south pole so that it meets the last row of quads: 35
    // * 5 - 90 = 85 degrees. An odd segment count rounds bands down, and the north cap is then one
    // and a half steps high, still without a gap.
    const double top = (bands - 1) * step - OpenGL::pi / 2;
    Vector3d prev = at(top, 0);
    double l = 0;
    for (int i = 1; i <= n; ++i) {
        l += step;
        const Vector3d cur = at(top, l);
        mesh().add_triangle(north, prev, cur);
        add_edge(cur, prev);
        add_edge(north, prev);
        prev = cur;
    }
    const double bottom = step - OpenGL::pi / 2;
    prev = at(bottom, 0);
    l = 0;
    for (int i = 1; i <= n; ++i) {
        l += step;
        const Vector3d cur = at(bottom, l);
        mesh().add_triangle(south, cur, prev);
        add_edge(cur, prev);
        add_edge(south, prev);
        prev = cur;
    }
    // The rows between the caps, from ring k to ring k + 1. With two bands there is no row, as
    // both caps meet in one ring.
    for (int k = 1; k <= bands - 2; ++k) {
        const double b = k * step - OpenGL::pi / 2;
        Vector3d a = at(b, 0), d = at(b + step, 0);
        for (int i = 0; i < n; ++i) {
            const double next = i * step + step;
            const Vector3d b1 = at(b, next), c = at(b + step, next);
            mesh().add_quad(a, b1, c, d);
            // The lower ring is left out: it came with the row beneath or, for k = 1, with the
            // south cap.
            add_edge(c, d);
            add_edge(a, d);
            a = b1;
            d = c;
        }
    }
    finish();
}

// ---------------------------------------------------------------- CSG solid

Ifc_Csg_Solid::Ifc_Csg_Solid(const Step_Entity& record) : Ifc_Solid_Model(record) {
    TreeRootExpression = referenced_as<Ifc_Geometric_Representation_Item>(record, 0);
}

void Ifc_Csg_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(TreeRootExpression, target, source);
    Ifc_Solid_Model::renumber(target, source);
}

// A root that is itself a chain link goes to build_chain, so that deep nesting does not become one
// nested call per level.
void Ifc_Csg_Solid::build_mesh() {
    if (is_built()) return;
    if (is_chain_link(TreeRootExpression))
        Ifc_Boolean_Result::build_chain(*this);
    else
        build_own();
}

void Ifc_Csg_Solid::build_own() {
    if (TreeRootExpression == nullptr) return;
    // A chain link's mesh must be there already when this runs; any other root is built on the
    // spot.
    if (!is_chain_link(TreeRootExpression)) TreeRootExpression->build_mesh();
    mesh().append_copy(TreeRootExpression->mesh());
    // A root without faces leaves face_count at 0, and without this flag is_built would send the
    // solid through the build at every call.
    mesh_built_ = true;
}
