#include "geometry/solid.h"
#include "geometry/tessellation.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using OpenGL::Face;
using OpenGL::Solid;
using OpenGL::Vector3d;

namespace {

using Contour = std::vector<Vector3d>;

void tessellate(Solid& s, const std::vector<Contour>& contours) {
    OpenGL::tess_begin_polygon(s);
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (i > 0) OpenGL::tess_next_contour();
        for (const Vector3d& p : contours[i])
            OpenGL::tess_add_vertex(p);
    }
    OpenGL::tess_end_polygon();
}

double area_of(const Solid& s) {
    double a = 0;
    for (const Face* f = s.first_face; f; f = f->next)
        a += 0.5 * OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0).length();
    return a;
}

Contour square(double x0, double y0, double size, bool ccw = true, double z = 0) {
    Contour c{Vector3d(x0, y0, z), Vector3d(x0 + size, y0, z), Vector3d(x0 + size, y0 + size, z),
              Vector3d(x0, y0 + size, z)};
    if (!ccw) std::swap(c[1], c[3]);
    return c;
}

bool any_face_covers(const Solid& s, double x, double y) {
    for (const Face* f = s.first_face; f; f = f->next) {
        if (f->contains_point(Vector3d(x, y, f->p0.z))) return true;
    }
    return false;
}

// One unit square written with repeats the tessellator cleans away.
struct Dirty_Square_Row {
    const char* name;
    std::vector<Vector3d> contour;
};
std::ostream& operator<<(std::ostream& out, const Dirty_Square_Row& row) {
    return out << row.name;
}

const Vector3d a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0), far_point(5, 0, 0);
const Dirty_Square_Row dirty_squares[] = {
    {"every point three times", {a, a, a, b, b, b, c, c, c, d, d, d}},
    {"closed by repeating the first point", {a, b, c, d, a, a}},
    {"spike out and back along an edge", {a, b, far_point, b, c, d}},
    {"spike over the join", {far_point, a, b, c, d, a}},
    {"nested spikes", {a, b, far_point, c, far_point, b, c, d}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(tessellation)

BOOST_AUTO_TEST_CASE(counter_clockwise_square_gives_two_faces_facing_up) {
    Solid s;
    tessellate(s, {square(0, 0, 1)});
    BOOST_TEST(s.face_count == 2u);
    BOOST_TEST(std::fabs(area_of(s) - 1.0) < 1e-12);
    for (const Face* f = s.first_face; f; f = f->next) {
        BOOST_TEST(f->normal.z == 1.0f);
        BOOST_TEST(f->next != f);
    }
    BOOST_TEST(s.bounds.min.x == OpenGL::double_max);
}

BOOST_AUTO_TEST_CASE(square_with_hole_gives_eight_faces_in_either_direction) {
    for (bool hole_ccw : {true, false}) {
        Solid s;
        tessellate(s, {square(0, 0, 3), square(1, 1, 1, hole_ccw)});
        BOOST_TEST(s.face_count == 8u);
        BOOST_TEST(std::fabs(area_of(s) - 8.0) < 1e-12);
        BOOST_TEST(!any_face_covers(s, 1.5, 1.5));
        BOOST_TEST(any_face_covers(s, 0.5, 0.5));
    }
}

BOOST_AUTO_TEST_CASE(overlap_of_two_contours_stays_empty) {
    Solid s;
    tessellate(s, {square(0, 0, 2), square(1, 1, 2)});
    BOOST_TEST(std::fabs(area_of(s) - 6.0) < 1e-9);
    BOOST_TEST(!any_face_covers(s, 1.5, 1.5));
    BOOST_TEST(any_face_covers(s, 0.5, 0.5));
    BOOST_TEST(any_face_covers(s, 2.5, 2.5));
}

BOOST_AUTO_TEST_CASE(moving_the_polygon_moves_the_faces) {
    Solid a, b;
    tessellate(a, {square(0, 0, 3), square(1, 1, 1)});
    const Vector3d shift(10, -4, 2.5);
    Contour outer = square(0, 0, 3), hole = square(1, 1, 1);
    for (auto* c : {&outer, &hole})
        for (auto& p : *c)
            p += shift;
    tessellate(b, {outer, hole});
    BOOST_TEST(a.face_count == b.face_count);
    BOOST_TEST(std::fabs(area_of(a) - area_of(b)) < 1e-9);
    for (const Face* f = b.first_face; f; f = f->next)
        BOOST_TEST(f->p0.z == 2.5);
}

BOOST_AUTO_TEST_CASE(collinear_and_null_vertices_add_nothing) {
    Solid s;
    tessellate(s, {{Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0)}});
    BOOST_TEST(s.face_count == 0u);

    OpenGL::tess_begin_polygon(s);
    OpenGL::tess_vertex(nullptr);
    OpenGL::tess_end_polygon();
    BOOST_TEST(s.face_count == 0u);
}

BOOST_AUTO_TEST_CASE(existing_faces_stay_and_caller_owned_vertices_work) {
    Solid s;
    tessellate(s, {square(0, 0, 1)});
    const Contour tilted{Vector3d(0, 0, 0), Vector3d(1, 0, 1), Vector3d(1, 1, 1), Vector3d(0, 1, 0)};
    OpenGL::tess_begin_polygon(s);
    for (const Vector3d& p : tilted)
        OpenGL::tess_vertex(&p);
    OpenGL::tess_end_polygon();
    BOOST_TEST(s.face_count == 4u);
    BOOST_TEST(std::fabs(area_of(s) - (1.0 + std::sqrt(2.0))) < 1e-9);
}

// A bow tie crosses itself: GLU makes a vertex at the crossing, which the faces must keep as
// their own copy after the polygon ends.
BOOST_AUTO_TEST_CASE(self_crossing_contour_keeps_the_combined_vertex) {
    Solid s;
    tessellate(s, {{Vector3d(0, 0, 0), Vector3d(2, 2, 0), Vector3d(2, 0, 0), Vector3d(0, 2, 0)}});
    BOOST_TEST(s.face_count == 2u);
    BOOST_TEST(std::fabs(area_of(s) - 2.0) < 1e-9);
    int at_crossing = 0;
    for (const Face* f = s.first_face; f; f = f->next) {
        for (const Vector3d* p : {&f->p0, &f->p1, &f->p2})
            at_crossing += Vector3d::near_equal(*p, Vector3d(1, 1, 0));
    }
    BOOST_TEST(at_crossing == 2);
}

BOOST_AUTO_TEST_CASE(section_cap_mode_releases_the_signal_once) {
    OpenGL::Tess_Done_Signal signal;
    OpenGL::set_tessellation_done_signal(&signal);
    OpenGL::set_section_cap_mode(true);
    Solid s;
    tessellate(s, {square(0, 0, 1)});
    tessellate(s, {square(5, 0, 1)});
    OpenGL::set_section_cap_mode(false);
    OpenGL::set_tessellation_done_signal(nullptr);
    BOOST_TEST(signal.try_acquire());
    BOOST_TEST(!signal.try_acquire());
}

// GLU gives a comb as a triangle strip and a regular polygon as a fan; every second strip triangle
// must be turned back to the orientation of the first.
BOOST_AUTO_TEST_CASE(strips_and_fans_keep_the_orientation_of_the_outline) {
    Contour comb;
    for (int i = 0; i <= 8; ++i)
        comb.emplace_back(i, 0, 0);
    for (int i = 8; i >= 0; --i)
        comb.emplace_back(i, i % 2 ? 3.0 : 2.0, 0);
    Contour dodecagon;
    for (int i = 0; i < 12; ++i)
        dodecagon.emplace_back(std::cos(i * OpenGL::pi / 6), std::sin(i * OpenGL::pi / 6), 0);
    for (const auto& [contour, area] : {std::pair{comb, 20.0}, std::pair{dodecagon, 3.0}}) {
        Solid s;
        tessellate(s, {contour});
        BOOST_TEST(s.face_count == contour.size() - 2);
        BOOST_TEST(std::fabs(area_of(s) - area) < 1e-9);
        for (const Face* f = s.first_face; f; f = f->next) {
            BOOST_TEST(f->normal.z > 0.9999f);
            BOOST_TEST(OpenGL::cross(f->p1 - f->p0, f->p2 - f->p0).z > 0);
        }
    }
}

BOOST_AUTO_TEST_CASE(broken_and_repeated_vertices_are_survived) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Solid s;
    tessellate(s, {{Vector3d(0, 0, 0), Vector3d(nan, 0, 0), Vector3d(2, 0, 0), Vector3d(2, 0, 0),
                    Vector3d(2, 2, inf), Vector3d(2, 2, 0), Vector3d(0, 2, 0), Vector3d(0, 2, 0)}});
    BOOST_TEST(std::fabs(area_of(s) - 4.0) < 1e-9);

    // An outline that touches itself at one corner: two squares joined at (1, 1).
    Solid touching;
    tessellate(touching, {{Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(1, 1, 0), Vector3d(2, 1, 0),
                           Vector3d(2, 2, 0), Vector3d(1, 2, 0), Vector3d(1, 1, 0), Vector3d(0, 1, 0)}});
    BOOST_TEST(std::fabs(area_of(touching) - 2.0) < 1e-9);
}

BOOST_DATA_TEST_CASE(repeated_points_and_spikes_are_cleaned_away, boost::unit_test::data::make(dirty_squares),
                     row) {
    Solid s;
    tessellate(s, {row.contour});
    BOOST_TEST(s.face_count == 2u);
    BOOST_TEST(std::fabs(area_of(s) - 1.0) < 1e-12);
    for (const Face* f = s.first_face; f; f = f->next)
        BOOST_TEST(f->normal.z > 0.9999f);
}

// A contour that goes round the same three points thousands of times costs the sweep minutes:
// it is refused before the sweep, for its points that fall on earlier ones, adds no face, and the
// tessellator takes the next polygon.
BOOST_AUTO_TEST_CASE(a_polygon_of_many_coincident_points_is_refused_quickly) {
    Contour cycling;
    for (int i = 0; i < 6000; ++i)
        for (const Vector3d& p : {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)})
            cycling.push_back(p);
    Solid s;
    const auto before_the_sweep = [](const OpenGL::Tess_Limit_Error& e) {
        return std::string(e.what()).find("points that fall on earlier ones") != std::string::npos;
    };
    BOOST_CHECK_EXCEPTION(tessellate(s, {cycling}), OpenGL::Tess_Limit_Error, before_the_sweep);
    BOOST_TEST(s.face_count == 0u);
    Solid next;
    tessellate(next, {square(0, 0, 1)});
    BOOST_TEST(next.face_count == 2u);
}

// A point that touches another outline now and then is no cause for refusal.
BOOST_AUTO_TEST_CASE(coincident_points_up_to_the_bound_are_tessellated) {
    // Two holes sharing an edge, the first also a corner of the outline.
    Solid s;
    BOOST_CHECK_NO_THROW(tessellate(s, {square(0, 0, 10), square(0, 0, 1, false), square(1, 0, 1, false)}));
    BOOST_TEST(std::fabs(area_of(s) - 98.0) < 1e-9);
}

BOOST_AUTO_TEST_CASE(a_stopped_build_drops_the_polygons_after_the_stop) {
    bool armed = false;
    int asked = 0;
    {
        OpenGL::Tess_Stop_Scope scope([&] {
            ++asked;
            return armed;
        });
        Solid s;
        for (int i = 0; i < 3 * OpenGL::tess_stop_check_polygons; ++i) {
            if (i == 10) armed = true;
            tessellate(s, {square(2.0 * i, 0, 1)});
        }
        // Asked before the first polygon (not yet armed), then again a full round later.
        BOOST_TEST(asked == 2);
        BOOST_TEST(OpenGL::tessellation_stopped());
        BOOST_TEST(s.face_count == 2u * static_cast<unsigned>(OpenGL::tess_stop_check_polygons));
    }
    BOOST_TEST(!OpenGL::tessellation_stopped());
    Solid after;
    tessellate(after, {square(0, 0, 1)});
    BOOST_TEST(after.face_count == 2u);
}

// The builder threads tessellate side by side: a thread whose polygon is still open (its
// vertices given, its end not yet) does not hold up another thread's polygons, and neither
// polygon takes the other's vertices or faces.
BOOST_AUTO_TEST_CASE(a_thread_tessellates_while_another_holds_a_polygon_open) {
    Solid held;
    OpenGL::tess_begin_polygon(held);
    for (const Vector3d& p : square(0, 0, 10))
        OpenGL::tess_add_vertex(p);
    OpenGL::tess_next_contour();
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    Solid beside;
    std::jthread other([&] {
        for (int i = 0; i < 50; ++i)
            tessellate(beside, {square(100.0 + 2 * i, 0, 1), square(100.25 + 2 * i, 0.25, 0.5, false)});
        finished.set_value();
    });
    // Under a tessellator shared with a lock the other thread waits here until the end below (the
    // wait ends as soon as it has finished: a busy machine only makes it longer).
    const bool finished_while_open = done.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    for (const Vector3d& p : square(2, 2, 1, false))
        OpenGL::tess_add_vertex(p);
    OpenGL::tess_end_polygon();
    other.join();
    BOOST_TEST(finished_while_open);
    BOOST_TEST(beside.face_count == 400u);
    BOOST_TEST(held.face_count == 8u);
    BOOST_TEST(std::fabs(area_of(held) - 99.0) < 1e-9);
    BOOST_TEST(std::fabs(area_of(beside) - 50 * 0.75) < 1e-9);
}

BOOST_AUTO_TEST_SUITE_END()

namespace {

// The faces of a mesh in its order: their corners' and normals' bits.
std::vector<double> face_bits(const Solid& s) {
    std::vector<double> out;
    for (const Face* f = s.first_face; f; f = f->next)
        for (double v : {f->p0.x, f->p0.y, f->p0.z, f->p1.x, f->p1.y, f->p1.z, f->p2.x, f->p2.y, f->p2.z,
                         double(f->normal.x), double(f->normal.y), double(f->normal.z)})
            out.push_back(v);
    return out;
}

bool same_bits(const std::vector<double>& x, const std::vector<double>& y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
}

void tessellate_with(Solid& s, const Contour& contour, OpenGL::Tess_Winding winding) {
    OpenGL::tess_begin_polygon(s, winding);
    for (const Vector3d& p : contour)
        OpenGL::tess_add_vertex(p);
    OpenGL::tess_end_polygon();
}

// The faces of the polygon as the fans made without GLU give them, and as GLU alone does.
std::pair<std::vector<double>, std::vector<double>>
both_ways(const Contour& contour, OpenGL::Tess_Winding winding = OpenGL::Tess_Winding::odd) {
    Solid direct, library;
    tessellate_with(direct, contour, winding);
    OpenGL::set_direct_fans(false);
    try {
        tessellate_with(library, contour, winding);
    } catch (...) {
        OpenGL::set_direct_fans(true);
        throw;
    }
    OpenGL::set_direct_fans(true);
    return {face_bits(direct), face_bits(library)};
}

struct Fan_Row {
    const char* name;
    Contour contour;
};
std::ostream& operator<<(std::ostream& out, const Fan_Row& row) {
    return out << row.name;
}

const Fan_Row fan_rows[] = {
    {"triangle", {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)}},
    {"clockwise triangle", {Vector3d(0, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 0, 0)}},
    {"clockwise square", square(0, 0, 1, false)},
    {"tilted pentagon",
     {Vector3d(0, 0, 0), Vector3d(2, 0, 1), Vector3d(3, 1, 1.5), Vector3d(1, 2, 0.5), Vector3d(-1, 1, -0.5)}},
    {"concave quad (a dart)", {Vector3d(0, 0, 0), Vector3d(2, 1, 0), Vector3d(0, 2, 0), Vector3d(0.5, 1, 0)}},
    {"dart entered at its inner point",
     {Vector3d(0.5, 1, 0), Vector3d(0, 0, 0), Vector3d(2, 1, 0), Vector3d(0, 2, 0)}},
    {"bow tie", {Vector3d(0, 0, 0), Vector3d(1, 1, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)}},
    {"collinear points", {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0), Vector3d(3, 0, 0)}},
    {"a point on an edge", {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 0, 0), Vector3d(2, 1, 0)}},
    {"sliver", {Vector3d(0, 0, 0), Vector3d(1e6, 0, 0), Vector3d(1e6, 1e-9, 0)}},
    {"far from the origin", {Vector3d(4.5e6, 5.1e6, 12.25), Vector3d(4.5e6 + 0.3, 5.1e6, 12.25),
                             Vector3d(4.5e6 + 0.3, 5.1e6 + 0.2, 12.5), Vector3d(4.5e6, 5.1e6 + 0.2, 12.5)}},
    {"coordinates of 1e140", {Vector3d(0, 0, 0), Vector3d(1e140, 0, 0), Vector3d(1e140, 1e140, 0),
                              Vector3d(0, 1e140, 1e140)}},
    {"coordinates beyond what GLU takes",
     {Vector3d(0, 0, 0), Vector3d(1e160, 0, 0), Vector3d(1e160, 1e160, 0), Vector3d(0, 1e160, 0)}},
    {"tiny", {Vector3d(0, 0, 0), Vector3d(1e-160, 0, 0), Vector3d(1e-160, 1e-160, 0), Vector3d(0, 1e-160, 0)}},
};

} // namespace

BOOST_AUTO_TEST_SUITE(tessellation)

// A polygon that GLU would give as a fan from its vertex cache is made without it: the same
// triangles, corners and normals, bit for bit and in the same order, for the rows and for
// thousands of polygons of three to sixteen points, convex, concave, crossing or flat.
BOOST_DATA_TEST_CASE(fans_made_without_glu_are_glus_own, boost::unit_test::data::make(fan_rows), row) {
    for (const auto winding : {OpenGL::Tess_Winding::odd, OpenGL::Tess_Winding::nonzero}) {
        const auto [direct, library] = both_ways(row.contour, winding);
        BOOST_TEST(same_bits(direct, library));
    }
}

BOOST_AUTO_TEST_CASE(fans_made_without_glu_are_glus_own_for_many_polygons) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / double(1ull << 53);
    };
    int differing = 0, with_faces = 0;
    for (int k = 0; k < 4000; ++k) {
        const int n = 3 + k % 14;
        Contour c;
        const double wobble = k % 3 == 0 ? 0.0 : (k % 3 == 1 ? 0.3 : 1.5); // convex, nearly, wild
        for (int i = 0; i < n; ++i) {
            const double angle = 2 * OpenGL::pi * i / n * (k % 7 == 0 ? -1 : 1);
            const double r = 1 + wobble * (next() - 0.5);
            c.emplace_back(100 * k + r * std::cos(angle), r * std::sin(angle), (k % 5 == 0) ? next() * 0.1 : 0.0);
        }
        if (k % 11 == 0) // a point on the first edge
            c[static_cast<std::size_t>(n / 2)] = Vector3d((c[0].x + c[1].x) / 2, (c[0].y + c[1].y) / 2, (c[0].z + c[1].z) / 2);
        const auto [direct, library] =
            both_ways(c, k % 2 == 0 ? OpenGL::Tess_Winding::odd : OpenGL::Tess_Winding::nonzero);
        differing += same_bits(direct, library) ? 0 : 1;
        with_faces += library.empty() ? 0 : 1;
    }
    BOOST_TEST(differing == 0);
    BOOST_TEST(with_faces > 3900);
}

BOOST_AUTO_TEST_SUITE_END()
