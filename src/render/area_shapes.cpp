#include "render/area_shapes.h"

#include "geometry/face.h"
#include "geometry/solid.h"
#include "geometry/tolerant_map.h"
#include "model/product/ifc_product.h"
#include "render/measure_points.h"

#include <cmath>
#include <utility>

using OpenGL::Face;
using OpenGL::Matrix;
using OpenGL::Plane;
using OpenGL::Vector3d;

namespace {

double determinant_3x3(const Matrix& matrix) {
    const double* a = matrix.m;
    return a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
           a[8] * (a[1] * a[6] - a[5] * a[2]);
}

// The first placement's matrix with its scale taken out (the cube root of its determinant), so
// that the shape frame has the product frame's units and the plane tolerances mean about the same
// lengths in both; false for a matrix that is not affine or flattens space. The scale is rounded to
// a sixteenth of a binary order, so that products placed alike whose matrices shear a little
// differently (a track on a gradient) still share one shape; the blocks' areas take each product's
// own determinant.
bool unscaled_part(const Matrix& m, Matrix& out) {
    if (m.m[3] != 0 || m.m[7] != 0 || m.m[11] != 0 || m.m[15] != 1) return false;
    const double det = determinant_3x3(m);
    if (!std::isfinite(det) || std::fabs(det) < 1e-30) return false;
    const double s = std::exp2(std::round(std::log2(std::cbrt(std::fabs(det))) * 16) / 16);
    out = m;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.m[4 * c + r] = m.m[4 * c + r] / s;
    return true;
}

// Matrices of products placed alike differ in their last bits; rounding to 1e-9 lets them share a
// shape, whose figures then differ from the exact ones by about that much, far inside the 1e-6 of
// the area tolerances.
bool append_key(std::vector<std::int64_t>& key, const Matrix& m) {
    for (int i = 0; i < 16; ++i) {
        if (i % 4 == 3) continue;
        const double scaled = m.m[i] * 1e9;
        if (!(std::fabs(scaled) < 9e18)) return false;
        key.push_back(std::llround(scaled));
    }
    return true;
}

// Each face of the mesh's list, or of its packed faces by number, in order, grouped by its
// plane as Solid::group_faces_by_plane groups a list.
void group_shape_faces(const Area_Shape::Placement& p, std::uint32_t placement,
                       OpenGL::Plane_Map<std::vector<Area_Shape::Shape_Face>>& groups) {
    const auto plane_of = [](const Face& f) {
        return Plane(f.normal, -OpenGL::dot_float_double(f.normal, f.p0));
    };
    if (p.packed == nullptr) {
        for (const Face* f = p.mesh->first_face; f != nullptr; f = f->next)
            groups[plane_of(*f)].push_back({f, 0, placement});
        return;
    }
    std::uint32_t number = 0;
    OpenGL::Mesh_Faces(*p.mesh, p.packed).for_each([&](const Face& f) {
        groups[plane_of(f)].push_back({nullptr, number++, placement});
    });
}

std::shared_ptr<Area_Shape> build_shape(std::vector<Area_Shape::Placement> placements) {
    auto shape = std::make_shared<Area_Shape>();
    shape->placements = std::move(placements);
    // Each mesh grouped once, at its first placement: its faces turned outward first, which
    // leaves packed faces packed unless some face turns (then the mesh's list is read).
    std::map<const OpenGL::Solid*,
             std::pair<OpenGL::Plane_Map<std::vector<Area_Shape::Shape_Face>>, const OpenGL::Packed_Faces*>>
        grouped;
    OpenGL::Plane_Map<std::vector<Area_Shape::Shape_Face>> merged;
    for (std::uint32_t i = 0; i < shape->placements.size(); ++i) {
        Area_Shape::Placement& p = shape->placements[i];
        auto [it, fresh] = grouped.try_emplace(p.mesh);
        if (fresh) {
            p.source.orient_outward();
            p.packed = p.source.packed();
            it->second.second = p.packed;
            group_shape_faces(p, i, it->second.first);
        }
        p.packed = it->second.second;
        for (const auto& [mesh_plane, faces] : it->second.first) {
            Plane key = mesh_plane;
            p.to_shape.transform_plane(key.n, key.d);
            auto& slot = merged[key];
            for (Area_Shape::Shape_Face f : faces) {
                f.placement = i;
                slot.push_back(f);
            }
        }
    }
    std::vector<bool> mirrored;
    for (const Area_Shape::Placement& p : shape->placements)
        mirrored.push_back(mirrors(p.to_shape));
    std::vector<Face> moved;
    std::vector<const Face*> pointers;
    for (const auto& [plane, faces] : merged) {
        Area_Shape::Group g;
        g.plane = plane;
        g.first = static_cast<std::uint32_t>(shape->faces.size());
        g.count = static_cast<std::uint32_t>(faces.size());
        moved.clear();
        pointers.clear();
        for (const Area_Shape::Shape_Face& f : faces) {
            shape->faces.push_back(f);
            moved.push_back(moved_area_face(shape->face(f), shape->placements[f.placement].to_shape,
                                            mirrored[f.placement]));
        }
        for (const Face& f : moved)
            pointers.push_back(&f);
        area_and_centroid(pointers, true, g.area, g.centroid);
        shape->total_area += g.area;
        shape->groups.push_back(g);
    }
    return shape;
}

} // namespace

Face Area_Shape::face(const Shape_Face& f) const {
    if (f.face != nullptr) return *f.face;
    Face out{};
    out.next = nullptr;
    placements[f.placement].packed->face(f.number, out.p0, out.p1, out.p2, out.normal, out.texture_slot);
    return out;
}

Face_Run Area_Shape::placement_faces(std::size_t placement) const {
    const Placement& p = placements[placement];
    return Face_Run(*p.mesh, p.packed, &p);
}

double Area_Block::group_area(const Area_Shape::Group& g) const {
    // An affine map scales every area of one plane alike: by |det L| |L^-T n| for its linear part L.
    const OpenGL::Vector3f& n = g.plane.n;
    const double* i = to_shape.m;
    const Vector3d moved(i[0] * n.x + i[1] * n.y + i[2] * n.z, i[4] * n.x + i[5] * n.y + i[6] * n.z,
                         i[8] * n.x + i[9] * n.y + i[10] * n.z);
    return g.area * std::fabs(determinant) * moved.length();
}

bool mirrors(const Matrix& m) {
    return determinant_3x3(m) < 0;
}

Face moved_area_face(const Face& f, const Matrix& m, bool mirrored) {
    Face copy{};
    copy.assign(f);
    copy.next = nullptr;
    m.transform_point(copy.p0);
    m.transform_point(copy.p1);
    m.transform_point(copy.p2);
    if (mirrored) std::swap(copy.p1, copy.p2);
    m.transform_normal(copy.normal);
    return copy;
}

std::vector<const Face*> without_repeated_faces(const std::vector<const Face*>& faces) {
    if (faces.size() < 2) return faces;
    // Faces kept so far by the x of their first corner: two faces within 1e-6 per corner have
    // their first corners within 1e-6 in x, so only that window needs the full comparison.
    std::multimap<double, const Face*> kept;
    std::vector<const Face*> out;
    auto same = [](const Face& a, const Face& b) {
        return Vector3d::near_equal(a.p0, b.p0) && Vector3d::near_equal(a.p1, b.p1) &&
               Vector3d::near_equal(a.p2, b.p2);
    };
    for (const Face* f : faces) {
        bool duplicate = false;
        for (auto it = kept.lower_bound(f->p0.x - 1e-6); it != kept.end() && it->first <= f->p0.x + 1e-6;
             ++it) {
            if (same(*it->second, *f)) {
                duplicate = true;
                break;
            }
        }
        if (duplicate) continue;
        kept.emplace(f->p0.x, f);
        out.push_back(f);
    }
    return out;
}

void area_and_centroid(const std::vector<const Face*>& faces, bool skip_repeats, double& area,
                       Vector3d& centroid) {
    Vector3d sum(0, 0, 0);
    double weight = 0;
    for (const Face* f : skip_repeats ? without_repeated_faces(faces) : faces) {
        const double w = 0.5 * OpenGL::cross(f->p2 - f->p0, f->p1 - f->p0).length();
        Vector3d centre;
        f->centroid(centre);
        sum += Vector3d::scaled(centre, w);
        weight += w;
    }
    area = weight;
    centroid = weight != 0 ? Vector3d::scaled(sum, 1 / weight) : Vector3d(0, 0, 0);
}

bool Area_Shape_Cache::block_of(Ifc_Product* product, Area_Block& out) {
    if (product == nullptr || !product->solids.empty()) return false;
    const std::vector<Measure_Mesh> meshes = measure_meshes(product);
    if (meshes.empty()) return false;
    Matrix to_product, inverse;
    if (!unscaled_part(meshes.front().item_matrix, to_product) || !to_product.invert(inverse)) return false;
    std::vector<Area_Shape::Placement> placements;
    std::vector<std::int64_t> key;
    for (const Measure_Mesh& m : meshes) {
        if (!m.mapped) return false;
        Area_Shape::Placement p{m.mesh, inverse, m};
        p.to_shape.multiply(m.item_matrix);
        key.push_back(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(m.mesh)));
        if (!append_key(key, p.to_shape)) return false;
        placements.push_back(p);
        out.item_matrices.push_back(m.item_matrix);
    }
    std::shared_ptr<const Area_Shape> shape = shapes_[key].lock();
    if (shape == nullptr) {
        shape = build_shape(std::move(placements));
        shapes_[key] = shape;
    }
    out.shape = std::move(shape);
    out.to_product = to_product;
    out.to_shape = inverse;
    out.determinant = determinant_3x3(to_product);
    return true;
}
