/*
 * Measures filled caps and cross-sections by two separate routes and prints the products where
 * they disagree. report_caps asks for a product's planes, hands both to measure_caps and compares
 * the figures that come back. measure_caps has the product build its caps, then walks its meshes,
 * summing the cap's triangles on one side and the raw face cuts on the other. Caps and meshes are
 * walked side by side, so the pairing depends on the caps lying in mesh order.
 */
#include "cap_report.h"

#include "geometry/face.h"
#include "geometry/polygon_routines.h"
#include "geometry/solid.h"
#include "geometry/tolerant_map.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_solid_iterator.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

using OpenGL::Vector3d;

// Takes every three vertices as one triangle. The bound is written as v + 2 because size() - 2
// would wrap round on an empty list; one or two left-over vertices are ignored.
double triangles_area(const std::vector<Vector3d>& t) {
    double area = 0;
    for (std::size_t v = 0; v + 2 < t.size(); v += 3)
        area += 0.5 * OpenGL::cross(t[v + 1] - t[v], t[v + 2] - t[v]).length();
    return area;
}

// The area a closed mesh shows in the plane: every face cut is turned so that the inside lies on
// its left (seen from the plane's normal), then the cuts are summed as a polygon's edges. This
// needs no chaining, so it is what the cap should add up to. The cuts go into `ends` as pairs, turned
// as the caps turn them.
double oriented_section_area(const OpenGL::Solid& mesh, const OpenGL::Plane& plane, std::size_t& segments,
                             std::vector<Vector3d>& ends) {
    const Vector3d np(plane.n.x, plane.n.y, plane.n.z);
    double twice = 0;
    bool have_origin = false;
    Vector3d origin, a, b;
    for (const OpenGL::Face* f = mesh.first_face; f; f = f->next) {
        if (!f->intersect_plane(plane, a, b)) continue;
        ++segments;
        const Vector3d nf = OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0);
        // With np along +z and a face looking out along -y, cross(np, nf) is +x, so the cut runs
        // towards +x with the inside on its left at +y. This needs face normals that point
        // outwards; the cuts round a hole then run the other way and subtract.
        if ((b - a).dot(OpenGL::cross(np, nf)) < 0) std::swap(a, b);
        ends.push_back(a);
        ends.push_back(b);
        if (!have_origin) origin = a, have_origin = true;
        // Adds twice the signed area of the triangle the cut spans with origin; over closed loops
        // the choice of origin cancels out. A unit square taken from its corner adds 0, 1, 1 and
        // 0, which gives an area of 1. The plane's normal must have unit length, since it scales
        // the sum.
        twice += OpenGL::cross(a - origin, b - origin).dot(np);
    }
    return std::fabs(twice) / 2;
}

// Ends met by an odd number of segments with no other such end within the gap tolerance.
std::size_t open_ends(const std::vector<Vector3d>& ends) {
    // In a closed loop each end belongs to two segments, so its count is even. A lone chain A-B,
    // B-C counts A once, B twice and C once: A and C are odd, and both are open if they lie
    // further apart than the tolerance.
    OpenGL::Point_Map<std::size_t> count;
    for (const Vector3d& p : ends)
        ++count[p];
    std::vector<Vector3d> odd;
    for (const auto& [point, n] : count)
        if (n % 2 == 1) odd.push_back(point);
    std::size_t open = 0;
    for (const Vector3d& p : odd) {
        const bool paired = std::any_of(odd.begin(), odd.end(), [&](const Vector3d& q) {
            // Points are told apart by address, so that none pairs with itself.
            return &q != &p && OpenGL::distance(p, q) <= OpenGL::loop_gap_tolerance;
        });
        open += paired ? 0 : 1;
    }
    return open;
}

// A null name gives an empty text, and each code unit outside ASCII becomes one '?'.
std::string name_of(const Ifc_Product& p) {
    std::string out;
    if (const char16_t* n = p.get_name())
        for (; *n; ++n)
            out += *n < 128 ? static_cast<char>(*n) : '?';
    return out;
}

} // namespace

std::vector<Mesh_Cap_Figures> measure_caps(Ifc_Product& product, const std::vector<OpenGL::Plane>& planes) {
    std::vector<Mesh_Cap_Figures> figures;
    product.build_section_caps(planes);
    Vector3d min, max;
    if (!product.get_mesh_bounds(min, max)) return figures;
    Ifc_Solid_Iterator meshes;
    meshes.set_product(&product);
    std::size_t cap = 0;
    for (OpenGL::Solid* mesh = meshes.first(); mesh; mesh = meshes.next()) {
        Mesh_Cap_Figures m;
        m.faces = mesh->face_count;
        std::vector<Vector3d> all_ends;
        for (const OpenGL::Plane& plane : planes) {
            // The caps are cut just off the plane.
            const OpenGL::Plane moved(plane.n, plane.d - 0.001);
            std::vector<Vector3d> ends;
            m.section_area += oriented_section_area(*mesh, moved, m.segments, ends);
            m.open_ends += open_ends(ends);
            // Kept plane by plane in face order, because the comparison with the cap's lines below
            // is exact, order and direction included.
            all_ends.insert(all_ends.end(), ends.begin(), ends.end());
        }
        // A mesh that got a cap is the one whose cuts are the cap's lines.
        if (cap < product.section_caps.size() && product.section_caps[cap].lines == all_ends) {
            m.cap_area = triangles_area(product.section_caps[cap].triangles);
            m.loops = product.section_caps[cap].loops.size();
            // Only a match moves on to the next cap. A mesh without one keeps a cap area of 0, so
            // its whole section counts as difference.
            ++cap;
        }
        figures.push_back(m);
    }
    return figures;
}

void report_caps(const std::vector<Ifc_Product*>& products, const Product_Planes& planes, double tolerance,
                 std::size_t most, std::FILE* out) {
    struct Row {
        std::size_t index;
        std::vector<Mesh_Cap_Figures> meshes;
        double difference;
    };
    std::vector<Row> rows;
    std::size_t cut = 0, closed = 0, open = 0;
    double caps = 0, sections = 0;
    for (std::size_t i = 0; i < products.size(); ++i) {
        Row row{i, measure_caps(*products[i], planes(*products[i])), 0};
        bool is_cut = false, off = false;
        for (const Mesh_Cap_Figures& m : row.meshes) {
            if (m.segments == 0) continue;
            is_cut = true;
            if (m.open_ends != 0) {
                // An open mesh stays out of the totals and cannot put its product on the list, but
                // is still printed if a closed mesh does.
                ++open;
                continue;
            }
            ++closed;
            caps += m.cap_area;
            sections += m.section_area;
            const double difference = std::fabs(m.cap_area - m.section_area);
            row.difference = std::max(row.difference, difference);
            // At a tolerance of 0.001, a section of 2 m2 allows 0.002 m2, so a cap of 1.99 m2 is
            // off. The floor keeps the limit above zero for a vanishing section.
            off |= difference > tolerance * std::max(m.section_area, 1e-9);
        }
        cut += is_cut ? 1 : 0;
        if (off) rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.difference > b.difference; });
    for (std::size_t r = 0; r < rows.size() && r < most; ++r) {
        const Row& row = rows[r];
        std::fprintf(out, "product %zu \"%s\"\n", row.index, name_of(*products[row.index]).c_str());
        for (std::size_t k = 0; k < row.meshes.size(); ++k) {
            const Mesh_Cap_Figures& m = row.meshes[k];
            if (m.segments == 0) continue;
            std::fprintf(out,
                         "  mesh %zu of %u faces: cap %.6f m2, section %.6f m2, %zu segments, %zu open ends, "
                         "%zu loops\n",
                         k, m.faces, m.cap_area, m.section_area, m.segments, m.open_ends, m.loops);
        }
    }
    std::fprintf(out,
                 "%zu products cut: %zu closed meshes, %zu of their products with caps off the section "
                 "(caps %.6f m2, sections %.6f m2); %zu open meshes\n",
                 cut, closed, rows.size(), caps, sections, open);
}
