#include "model/core/ifc_swept_disk.h"

#include "model/core/ifc_curves.h"
#include "model/core/ifc_geometry_quantities.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_polyline.h"
#include "model/core/ifc_trimmed_curve.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_indexed_poly_curve.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/registry/ifc_entity_registry.h"

#include "geometry/tessellation.h"
#include "step/step_entity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using OpenGL::Vector3d;

namespace {

using Ring = std::vector<Vector3d>;

// A stretch of a gradient curve is walked in at most this many stations.
constexpr int max_walk_stations = 1000000;

Vector3d unit(const Vector3d& v) {
    Vector3d u = v;
    u.normalize();
    return u;
}

// A start direction that is not nearly parallel to the tangent. The generator is
// our own with a fixed seed, so that rings are the same on every run and no
// process-wide generator is disturbed.
Vector3d ring_reference(const Vector3d& tangent) {
    std::mt19937 draws(42);
    double e = std::fmax(std::fabs(tangent.x), std::fmax(std::fabs(tangent.y), std::fabs(tangent.z)));
    if (e == 0) e = 1.0;
    Vector3d r(1, 0, 0);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        double c[3];
        for (double& v : c)
            v = (50.0 - static_cast<double>(draws() % 100)) * e / 50.0;
        r = unit(Vector3d(c[0], c[1], c[2]));
        if (std::fabs(r.dot(tangent)) <= 0.9) break;
    }
    return r;
}

Ring circle(const Vector3d& centre, double radius, const Vector3d& u, const Vector3d& w, int m) {
    Ring ring(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const double a = i * OpenGL::two_pi / m;
        ring[static_cast<std::size_t>(i)] =
            centre + Vector3d::scaled(u, radius * std::cos(a)) + Vector3d::scaled(w, radius * std::sin(a));
    }
    return ring;
}

void add_ring_edges(OpenGL::Solid& mesh, const Ring& ring) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
        mesh.edges.push_back(ring[i]);
        mesh.edges.push_back(ring[(i + 1) % ring.size()]);
    }
}

// Carries every ring point along the segment direction s onto the plane through p
// with normal d (c = d . s, not near 0).
Ring project(const Ring& ring, const Vector3d& s, const Vector3d& p, const Vector3d& d, double c) {
    Ring out(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i)
        out[i] = ring[i] + Vector3d::scaled(s, (p - ring[i]).dot(d) / c);
    return out;
}

void add_tube(OpenGL::Solid& mesh, const Ring& a, const Ring& b, bool inner) {
    const std::size_t m = a.size();
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = (i + 1) % m;
        mesh.edges.push_back(a[i]);
        mesh.edges.push_back(b[i]);
        if (inner)
            mesh.add_quad(a[j], b[j], b[i], a[i]);
        else
            mesh.add_quad(a[i], b[i], b[j], a[j]);
    }
}

// A fan round the centre, or an annulus between the rings; the end cap faces the
// other way from the start cap. Its triangles are weighed by the disk's own size (`radius`): a
// fixed area in file units took the caps of a disk a tenth of a millimetre round for degenerate
// in metres and kept them in millimetres and feet.
void add_cap(OpenGL::Solid& mesh, const Vector3d& centre, double radius, const Ring& outer, const Ring* inner,
             bool start) {
    const std::size_t m = outer.size();
    const double largest =
        std::fmax(std::fmax(std::fabs(centre.x), std::fabs(centre.y)), std::fabs(centre.z));
    const OpenGL::Degenerate_Bound bound = OpenGL::degenerate_bound_at(2 * radius, largest + radius);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t j = (i + 1) % m;
        if (inner != nullptr) {
            const Ring& in = *inner;
            if (start) {
                mesh.add_triangle(in[i], outer[i], outer[j], bound);
                mesh.add_triangle(in[i], outer[j], in[j], bound);
            } else {
                mesh.add_triangle(in[i], outer[j], outer[i], bound);
                mesh.add_triangle(in[i], in[j], outer[j], bound);
            }
        } else if (start) {
            mesh.add_triangle(centre, outer[i], outer[j], bound);
        } else {
            mesh.add_triangle(centre, outer[j], outer[i], bound);
        }
    }
}

// Per-point mitre directions: the sum of the incoming and outgoing unit segment
// directions (the first and last point their only segment's), joined at the
// closing point of a closed directrix.
std::vector<Vector3d> point_directions(const std::vector<Vector3d>& p, bool closed) {
    const std::size_t n = p.size();
    std::vector<Vector3d> seg(n, Vector3d(0, 0, 0));
    for (std::size_t k = 0; k + 1 < n; ++k)
        seg[k] = unit(p[k + 1] - p[k]);
    std::vector<Vector3d> d(n);
    for (std::size_t k = n - 1; k >= 1; --k)
        d[k] = seg[k - 1] + seg[k];
    d[0] = seg[0];
    if (closed) {
        d[0] = d[0] + d[n - 1];
        d[n - 1] = d[0];
    }
    for (Vector3d& v : d)
        v.normalize();
    return d;
}

// A place of a directrix's parameter and its length along the disk's points.
struct Knot {
    double parameter;
    double length;
};

std::vector<double> lengths_along(const std::vector<Vector3d>& p) {
    std::vector<double> along(p.size(), 0.0);
    for (std::size_t k = 1; k < p.size(); ++k)
        along[k] = along[k - 1] + OpenGL::distance(p[k - 1], p[k]);
    return along;
}

// Points at parameters 0, 1, 2 ... found in order among the disk's points (which are made from the
// same coordinates); false when one is not there.
bool knots_of_points(const std::vector<Vector3d>& p, const std::vector<double>& along,
                     const std::vector<Vector3d>& at_whole, std::vector<Knot>& out) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < at_whole.size(); ++i) {
        const Vector3d& q = at_whole[i];
        const double size = std::fmax(std::fmax(std::fabs(q.x), std::fabs(q.y)), std::fabs(q.z));
        const double tolerance = 1e-9 * (size + 1);
        std::size_t k = from;
        while (k < p.size() && !(OpenGL::distance(p[k], q) <= tolerance))
            ++k;
        if (k == p.size()) return false;
        out.push_back(Knot{static_cast<double>(i), along[k]});
        from = k;
    }
    return out.size() >= 2;
}

// The directrix's parameters against lengths along the disk's points; empty where the directrix
// kind has no parameters read here (the whole directrix is swept).
std::vector<Knot> parameter_knots(Ifc_Curve& directrix, const std::vector<Vector3d>& p,
                                  const std::vector<double>& along) {
    std::vector<Knot> knots;
    if (auto* indexed = entity_cast<Ifc_Indexed_Poly_Curve>(&directrix)) {
        if (!knots_of_points(p, along, indexed->segment_ends(), knots)) knots.clear();
        return knots;
    }
    if (auto* composite = entity_cast<Ifc_Composite_Curve>(&directrix)) {
        // The segments' lengths as the curve measures them, held to the length of the points.
        for (const auto& range : composite->ranges) {
            knots.push_back(Knot{range.start, std::fmin(range.length_start, along.back())});
            knots.push_back(Knot{range.end, std::fmin(range.length_end, along.back())});
        }
        return knots;
    }
    if (auto* trimmed = entity_cast<Ifc_Trimmed_Curve>(&directrix)) {
        // The basis curve's parameters at the trims, as written: a circle's angles in the file's
        // unit, a line's parameter along its vector. Trims given by points alone are not read.
        const auto trim = [&](int k, double& value) {
            for (int j = 0; j < 2; ++j) {
                const Ifc_Trimming_Select* item = trimmed->trims[2 * k + j];
                if (item != nullptr && item->is_parameter() && std::isfinite(item->value)) {
                    value = item->value;
                    return true;
                }
            }
            return false;
        };
        double a = 0, b = 0;
        if (!trim(0, a) || !trim(1, b) || a == b) return knots;
        if (entity_cast<Ifc_Conic>(trimmed->BasisCurve) != nullptr && plane_angle_factor > 0) {
            const double turn = OpenGL::two_pi / plane_angle_factor;
            if (trimmed->SenseAgreement && b < a) b += turn;
            if (!trimmed->SenseAgreement && b > a) b -= turn;
        }
        knots.push_back(Knot{a, 0});
        knots.push_back(Knot{b, along.back()});
        return knots;
    }
    if (entity_cast<Ifc_Polyline>(&directrix) != nullptr) {
        std::vector<Vector3d> vertices;
        const int n = directrix.point_count();
        for (int k = 0; k < n; ++k)
            vertices.push_back(directrix.point(k));
        if (!knots_of_points(p, along, vertices, knots)) knots.clear();
    }
    return knots;
}

// The length along at a parameter, held to the knots' range: between the two knots that hold it,
// in proportion.
double length_at(const std::vector<Knot>& knots, double t) {
    double lowest = knots.front().parameter, highest = lowest;
    for (const Knot& k : knots) {
        lowest = std::fmin(lowest, k.parameter);
        highest = std::fmax(highest, k.parameter);
    }
    t = std::clamp(t, lowest, highest);
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        const Knot& a = knots[k];
        const Knot& b = knots[k + 1];
        if ((t - a.parameter) * (t - b.parameter) > 0 || a.parameter == b.parameter) continue;
        return a.length + (b.length - a.length) * (t - a.parameter) / (b.parameter - a.parameter);
    }
    return t == knots.front().parameter ? knots.front().length : knots.back().length;
}

// The disk's points between two lengths along them, the ends cut in proportion.
std::vector<Vector3d> cut_points(const std::vector<Vector3d>& p, const std::vector<double>& along, double l0,
                                 double l1) {
    if (l1 < l0) std::swap(l0, l1);
    const auto point_at = [&](double l) {
        const auto at = std::lower_bound(along.begin(), along.end(), l);
        if (at == along.begin()) return p.front();
        if (at == along.end()) return p.back();
        const std::size_t k = static_cast<std::size_t>(at - along.begin());
        const double span = along[k] - along[k - 1];
        const double f = span > 0 ? (l - along[k - 1]) / span : 0;
        return p[k - 1] + Vector3d::scaled(p[k] - p[k - 1], f);
    };
    std::vector<Vector3d> out;
    out.push_back(point_at(l0));
    for (std::size_t k = 0; k < p.size(); ++k)
        if (along[k] > l0 && along[k] < l1 && p[k] != out.back()) out.push_back(p[k]);
    const Vector3d end = point_at(l1);
    if (end != out.back()) out.push_back(end);
    return out;
}

} // namespace

Ifc_Swept_Disk_Solid::Ifc_Swept_Disk_Solid(const Step_Entity& record) : Ifc_Solid_Model(record) {
    // A segmented reference curve (the cant's) is swept along its base curve, the gradient curve,
    // moved by the cant's offsets: a disk turned about its axis is the same disk.
    Directrix = curve_and_cant_of(record, 0, cant);
    reference_in_cycle = reference_curve_in_cycle(record, 0);
    Radius = record.get_real(1);
    InnerRadius_set = record.is_set(2);
    InnerRadius = record.get_real(2);
    StartParam_set = record.is_set(3);
    EndParam_set = record.is_set(4);
    StartParam = record.get_real(3);
    EndParam = record.get_real(4);
}

void Ifc_Swept_Disk_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Directrix, target, source);
    Ifc_Solid_Model::renumber(target, source);
}

void Ifc_Swept_Disk_Solid::add_quantities(Geometry_Quantities& quantities) {
    Ifc_Geometric_Representation_Item::add_quantities(quantities);
    quantities.profile_perimeter = Radius * 6.283185307179586;
    quantities.profile_area = Radius * Radius * 3.141592653589793;
    quantities.profile_radius = Radius;
}

// The points the disk follows: the directrix's, or a gradient curve's walk in space, between the two
// parameters.
std::vector<Vector3d> Ifc_Swept_Disk_Solid::path_points() {
    std::vector<Vector3d> p;
    const bool start_set = StartParam_set && std::isfinite(StartParam);
    const bool end_set = EndParam_set && std::isfinite(EndParam);
    const bool whole = (!start_set && !end_set) || (start_set && end_set && StartParam == 0 && EndParam == 1);
    // A gradient curve's own points are those of its vertical segments in the plane of distance
    // and height; its points in space are those of its walk along the base curve, which a stretch
    // of it walks from one distance to the other. Along a cant's curve the walk's points are moved
    // by the cant's offsets off the gradient curve, as the other sweeps' are (the gradient curve's
    // points alone lay half the superelevation under a track turned about its lower rail).
    auto* gradient = entity_cast<Ifc_Gradient_Curve>(Directrix);
    Dptr_vct<Vector3d> stretch;
    const bool offsets = !cant.empty();
    if (gradient != nullptr && whole && offsets && gradient->BaseCurve != nullptr) {
        // The whole way: the stations of the curve's own points in space, each moved.
        double d = 0;
        const std::size_t most =
            std::min<std::size_t>(max_walk_stations, curve_points_bound_with_lists() + 1);
        for (std::size_t k = 0; k < most; ++k) {
            Curve_Frame frame;
            gradient->BaseCurve->evaluate(d, frame);
            Vector3d point = frame.origin;
            Vector3d tangent(1, 0, 0);
            if (gradient->height_at_distance(d, point)) {
                gradient->tangent_at_distance(d, tangent);
                stretch.add(cant_point(cant, d, point, unit(tangent)));
            }
            const double step = gradient->station_step(d);
            if (step == DBL_MAX) break;
            d += step;
        }
        check_curve_walk_points(swept_kind_swept_disk, stretch.count());
        if (stretch.count() < 2) return p;
    } else if (gradient != nullptr && !whole && gradient->BaseCurve != nullptr) {
        const double length = gradient->length_at_parameter(gradient->end_parameter());
        const double d0 = std::clamp(start_set ? StartParam : 0.0, 0.0, length);
        const double d1 = std::clamp(end_set ? EndParam : length, 0.0, length);
        const int most =
            static_cast<int>(std::min<std::size_t>(max_walk_stations, curve_points_bound_with_lists() + 1));
        for (const Gradient_Station& station :
             gradient->walk(std::fmin(d0, d1), std::fmax(d0, d1), most, offsets))
            stretch.add(offsets ? cant_point(cant, station.distance, station.point, station.tangent)
                                : station.point);
        check_curve_walk_points(swept_kind_swept_disk, stretch.count());
        if (stretch.count() < 2) return p;
    }
    const Dptr_vct<Vector3d>* walked = gradient == nullptr   ? nullptr
                                       : stretch.count() > 0 ? &stretch
                                                             : &gradient->space_points();
    const int n = walked != nullptr ? static_cast<int>(walked->count()) : Directrix->point_count();
    // A gradient curve's stations come at its steps (a circle's seventy-second trimmed over a
    // million degrees gave 88,891 of a 1.2 KB file): points of the curve, as its walks' are.
    if (walked != nullptr) check_curve_walk_points(swept_kind_swept_disk, walked->count());
    if (n < 2) return p;
    // A point equal to the one before is left out: the segment between them has no direction,
    // and at the start it left the first ring without one (a polyline beginning with its first
    // point twice, or a B-spline curve sampled before its first knot span, gave no disk at all).
    // Points merely close stay: their segments have a direction, and real paths join their
    // curves at such points.
    p.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const Vector3d point = walked != nullptr ? (*walked)[static_cast<uint32_t>(k)] : Directrix->point(k);
        if (p.empty() || point != p.back()) p.push_back(point);
    }
    if (p.size() < 2 || gradient != nullptr || whole) return p;
    // A stretch of any other directrix is cut from its points by the lengths along them at the
    // two parameters.
    const std::vector<double> along = lengths_along(p);
    const std::vector<Knot> knots = parameter_knots(*Directrix, p, along);
    if (knots.size() < 2) return p;
    const double l0 = start_set ? length_at(knots, StartParam) : 0.0;
    const double l1 = end_set ? length_at(knots, EndParam) : along.back();
    if (!(std::fabs(l1 - l0) > 0)) return {};
    return cut_points(p, along, l0, l1);
}

void Ifc_Swept_Disk_Solid::build_mesh() {
    if (Directrix == nullptr || !(Radius > 0) || !std::isfinite(Radius) || mesh().face_count > 0) return;
    // Asked every time, not only while the directrix has no points: a directrix shared by several
    // disks is built by one builder thread while the others wait, and a count read before that
    // build ends is a count of points still being made (the vector grows under the reader).
    refuse_reference_curve_in_cycle(reference_in_cycle);
    build_curve_points(*Directrix);
    const int m = circle_point_count - 1;
    if (m < 3) return;
    const bool hollow = InnerRadius_set && InnerRadius > 0 && InnerRadius < Radius;
    const std::vector<Vector3d> p = path_points();
    if (p.size() < 2) return;
    const bool closed = Vector3d::near_equal(p.front(), p.back());
    const std::vector<Vector3d> d = point_directions(p, closed);
    const Vector3d u = unit(cross(ring_reference(d[0]), d[0]));
    const Vector3d w = unit(cross(u, d[0]));
    Ring a = circle(p[0], Radius, u, w, m);
    // A disk whose ring points are one point has no faces to show: its rings' edges alone held
    // 680 MB for a path of 100,000 points at a radius of 1e-12.
    if (Vector3d::near_equal(a[0], a[1])) return;
    // A ring of m points at every point of the directrix, and one inside it when hollow.
    // Charged for the points of the path that are not within merge distance of the last one
    // counted.
    const std::size_t ring_points = static_cast<std::size_t>(m) * (hollow ? 2 : 1);
    check_swept_faces(swept_kind_swept_disk, ring_points, p.size(), ring_points,
                      charged_points(p.size(), face_making_points_within(p, Radius)));
    Ring in = hollow ? circle(p[0], InnerRadius, u, w, m) : Ring();
    if (!closed) add_cap(mesh(), p[0], Radius, a, hollow ? &in : nullptr, true);
    add_ring_edges(mesh(), a);
    if (hollow) add_ring_edges(mesh(), in);
    const bool flip = unit(cross(a[0] - p[0], a[1] - a[0])).dot(d[0]) > 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        // A disk along many points is one item's build of seconds: a cancelled load ends it here.
        OpenGL::end_item_if_walk_stopped();
        const Vector3d s = unit(p[k] - p[k - 1]);
        const double c = d[k].dot(s);
        // A segment lying almost in the mitre plane would throw the ring far away;
        // the next segment bridges it from the last ring.
        if (std::fabs(c) <= 0.1) continue;
        Ring b = project(a, s, p[k], d[k], c);
        add_ring_edges(mesh(), b);
        add_tube(mesh(), a, b, false);
        a = std::move(b);
        if (hollow) {
            Ring j = project(in, s, p[k], d[k], c);
            add_ring_edges(mesh(), j);
            add_tube(mesh(), in, j, true);
            in = std::move(j);
        }
    }
    if (!closed) add_cap(mesh(), p.back(), Radius, a, hollow ? &in : nullptr, false);
    if (circle_point_count == 7) mesh().volume_factor = 3.141592653589793 / (std::sqrt(3.0) * 3 / 2);
    if (flip) mesh().flip_faces();
    mesh().edges_simplified = 1;
    mesh().oriented = 1;
}
