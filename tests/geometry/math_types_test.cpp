#include "geometry/math_types.h"
#include "geometry/tolerant_map.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdint>
#include <ostream>
#include <vector>

namespace bdata = boost::unit_test::data;
using OpenGL::Matrix;
using OpenGL::Plane;
using OpenGL::Vector3d;
using OpenGL::Vector3f;

namespace {

bool matrices_close(const Matrix& a, const Matrix& b, double tol = 1e-12) {
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(a.m[i] - b.m[i]) > tol) return false;
    }
    return true;
}

bool points_close(const Vector3d& a, const Vector3d& b, double tol = 1e-12) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

struct Plane_Row {
    float nx0, nx1;
    double d0, d1;
    int expected; // -1: first orders first, 0: same key, 1: second first
};
std::ostream& operator<<(std::ostream& os, const Plane_Row& r) {
    return os << "nx " << r.nx0 << "/" << r.nx1 << " d " << r.d0 << "/" << r.d1;
}
const Plane_Row plane_rows[] = {
    {0.6f, 0.6f + 5e-7f, 1.0, 1.0 + 5e-5, 0}, // within both tolerances
    {0.6f, 0.6f, 1.0, 1.0 + 2e-4, -1},        // distances ordered beyond 1e-4
    {0.6f, 0.6f, 1.0 + 2e-4, 1.0, 1},
    {0.6f, 0.6f + 3e-6f, 5.0, 1.0, -1}, // normal decides before the distance
    {0.6f, 0.6f, 1.0, 1.0, 0},
};

} // namespace

BOOST_AUTO_TEST_SUITE(math_types)

BOOST_DATA_TEST_CASE(plane_keys_order_by_normal_then_distance, bdata::make(plane_rows), row) {
    Plane a(Vector3f(row.nx0, 0.8f, 0), row.d0);
    Plane b(Vector3f(row.nx1, 0.8f, 0), row.d1);
    BOOST_TEST(OpenGL::Plane_less::compare(a, b) == row.expected);
    BOOST_TEST(OpenGL::Plane_less::compare(b, a) == -row.expected);
}

BOOST_AUTO_TEST_CASE(point_keys_merge_within_tolerance) {
    OpenGL::CompareVector3d less;
    BOOST_TEST(!less(Vector3d(0, 0, 0), Vector3d(9e-7, 0, 0)));
    BOOST_TEST(!less(Vector3d(9e-7, 0, 0), Vector3d(0, 0, 0)));
    BOOST_TEST(less(Vector3d(0, 0, 0), Vector3d(2e-6, -5, 0)));
    BOOST_TEST((Vector3d(0, 5, 0) < Vector3d(1e-7, 6, 0)));
    BOOST_TEST(Vector3d::near_equal(Vector3d(1, 1, 1), Vector3d(1 + 5e-7, 1, 1)));
    BOOST_TEST(!Vector3d::near_equal(Vector3d(1, 1, 1), Vector3d(1 + 2e-6, 1, 1)));
}

// Noise around a value such as 1.0 must not split a point in two, and a chain of points each
// within the tolerance of the next must not break the set's ordering.
BOOST_AUTO_TEST_CASE(vector_set_merges_close_points_and_stays_ordered) {
    OpenGL::VectorSet set;
    BOOST_TEST(set.insert(Vector3d(1.0, 2.0, 3.0)).second);
    BOOST_TEST(!set.insert(Vector3d(1.0 - 1e-12, 2.0 + 1e-12, 3.0)).second);
    BOOST_TEST(!set.insert(Vector3d(1.0 + 9e-7, 2.0 - 9e-7, 3.0 + 9e-7)).second);
    BOOST_TEST(set.insert(Vector3d(1.0 + 2e-6, 2.0, 3.0)).second);
    BOOST_TEST(set.size() == 2u);
    BOOST_TEST(set.contains(Vector3d(1.0 + 1.5e-6, 2.0, 3.0)));
    BOOST_TEST(!set.contains(Vector3d(1.0, 2.0, 3.1)));

    OpenGL::VectorSet chain;
    for (int i = 0; i < 100; ++i)
        chain.insert(Vector3d(i * 6e-7, (i % 7) * 6e-7, 0));
    int seen = 0;
    const Vector3d* previous = nullptr;
    for (const Vector3d& p : chain) {
        if (previous) BOOST_TEST(!(p.x < previous->x));
        previous = &p;
        ++seen;
        BOOST_TEST(chain.contains(p));
    }
    BOOST_TEST(seen == static_cast<int>(chain.size()));
    BOOST_TEST(seen > 10);
    BOOST_TEST(chain.erase(Vector3d(0, 0, 0)) == 1u);
}

// A mesh's corner set is one pointer until its first insert; read before it, it is an empty set,
// and filled it keeps, merges and orders its points as a VectorSet does.
BOOST_AUTO_TEST_CASE(seldom_vector_set_reads_empty_before_its_first_insert_and_then_as_a_vector_set) {
    static_assert(sizeof(OpenGL::Seldom_Vector_Set) == sizeof(void*));
    OpenGL::Seldom_Vector_Set seldom;
    BOOST_TEST(seldom.empty());
    BOOST_TEST(seldom.size() == 0u);
    BOOST_TEST((seldom.begin() == seldom.end()));
    BOOST_TEST(!seldom.contains(Vector3d(0, 0, 0)));
    BOOST_TEST((seldom.find(Vector3d(0, 0, 0)) == seldom.end()));
    BOOST_TEST(seldom.erase(Vector3d(0, 0, 0)) == 0u);
    const OpenGL::VectorSet& view = seldom;
    BOOST_TEST(view.empty());

    OpenGL::VectorSet plain;
    const Vector3d points[] = {
        {1, 2, 3}, {1 - 1e-12, 2 + 1e-12, 3}, {0, 0, 0}, {1 + 2e-6, 2, 3}, {5e-7, 0, 0}, {-4, 0, 9}};
    for (const Vector3d& p : points)
        BOOST_TEST(seldom.insert(p).second == plain.insert(p).second);
    BOOST_TEST(seldom.size() == plain.size());
    BOOST_TEST(seldom.size() == 4u);
    BOOST_TEST(std::equal(
        seldom.begin(), seldom.end(), plain.begin(), plain.end(),
        [](const Vector3d& a, const Vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }));
    BOOST_TEST(seldom.contains(Vector3d(1 + 1.5e-6, 2, 3)));
    BOOST_TEST((seldom.find(Vector3d(-4, 0, 9)) != seldom.end()));
    BOOST_TEST(seldom.set().size() == 4u);
    BOOST_TEST(seldom.erase(Vector3d(0, 0, 0)) == 1u);
    BOOST_TEST(seldom.size() == 3u);

    seldom.clear();
    BOOST_TEST(seldom.empty());
    BOOST_TEST((seldom.begin() == seldom.end()));
    BOOST_TEST(seldom.insert(Vector3d(7, 7, 7)).second);
    BOOST_TEST(seldom.size() == 1u);
}

// The windowed lookup must find a stored point within the tolerance whenever one exists, also among
// many keys that share a coordinate exactly or differ from it by noise.
BOOST_AUTO_TEST_CASE(vector_set_lookup_agrees_with_a_brute_force_search) {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 24) % 5 - 2; // -2 .. 2
    };
    OpenGL::VectorSet set;
    std::vector<Vector3d> stored;
    for (int i = 0; i < 400; ++i) {
        const Vector3d p(next() * 7e-7, next() * 7e-7, next() * 7e-7);
        if (set.insert(p).second) stored.push_back(p);
    }
    BOOST_TEST(set.size() == stored.size());
    BOOST_TEST(stored.size() > 10u);
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        const Vector3d q(next() * 4e-7, next() * 4e-7, next() * 4e-7);
        bool brute = false;
        for (const Vector3d& p : stored)
            brute = brute || OpenGL::CompareVector3d::compare(p, q) == 0;
        const auto it = set.find(q);
        BOOST_TEST(brute == (it != set.end()));
        if (it != set.end()) BOOST_TEST(OpenGL::CompareVector3d::compare(*it, q) == 0);
        ++checked;
    }
    BOOST_TEST(checked == 400);
    for (const Vector3d& p : stored)
        BOOST_TEST(set.contains(p));
}

BOOST_AUTO_TEST_CASE(plane_map_merges_planes_within_tolerance) {
    OpenGL::Plane_Map<int> map;
    map[Plane(Vector3f(0, 0, 1), -1)] = 1;
    map[Plane(Vector3f(0, 5e-7f, 1), -1 + 5e-5)] += 1;
    map[Plane(Vector3f(0, 0, 1), -1 + 2e-4)] = 7;
    BOOST_TEST(map.size() == 2u);
    BOOST_TEST(map.begin()->second == 2);
}

BOOST_AUTO_TEST_CASE(translate_and_scale_match_gl_on_identity) {
    Matrix m;
    m.translate(1, 2, 3);
    m.scale(2, 3, 4);
    Vector3d p(1, 1, 1);
    m.transform_point(p);
    BOOST_TEST(points_close(p, Vector3d(3, 5, 7)));
    BOOST_TEST(m.m[15] == 1.0);
}

BOOST_AUTO_TEST_CASE(rotation_about_z_turns_x_into_y) {
    Matrix m;
    m.rotate_degrees(90, 0, 0, 1);
    BOOST_TEST(points_close(m.transformed_point(Vector3d(1, 0, 0)), Vector3d(0, 1, 0), 1e-15));
    Matrix r;
    r.rotate(OpenGL::pi / 2, 0, 0, 2); // the axis is not normalised: no pure rotation
    BOOST_TEST(!matrices_close(r, m, 1e-3));
}

// A product is each entry's sum from zero in k's order, to the bit: placements' chains and the
// meshes moved by them must land where they always did. Entries of every kind: rounding ones,
// zeros of both signs (a sum of negative zeros from +0 is +0), infinities and their products
// with zero, values whose products overflow; and a matrix times itself.
BOOST_AUTO_TEST_CASE(a_product_sums_each_entry_from_zero_in_order_to_the_bit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.1, -0.0, 0.0, 1.0 / 3.0, -7.25, 1e308, -1e308, inf, -inf, 3e-310, 2.0, -1.0, 1e16, 0.7};
    const auto reference = [](const Matrix& a, const Matrix& b) {
        Matrix r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                double sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += a.m[4 * k + row] * b.m[4 * c + k];
                r.m[4 * c + row] = sum;
            }
        return r;
    };
    const auto same_bits = [](const Matrix& a, const Matrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; };
    const std::size_t count = sizeof values / sizeof values[0];
    for (std::size_t round = 0; round < 60; ++round) {
        Matrix a, b;
        for (std::size_t i = 0; i < 16; ++i) {
            a.m[i] = values[(i * 5 + round) % count];
            b.m[i] = values[(i * 3 + round * 7 + 1) % count];
        }
        // A third of the rounds keep to finite entries only, so that the finite sums are seen too.
        if (round % 3 == 0)
            for (double& v : a.m)
                if (!std::isfinite(v) || std::fabs(v) > 1e300) v = 0.5;
        Matrix product = a;
        product.multiply(b);
        BOOST_TEST(same_bits(product, reference(a, b)), round);
        Matrix squared = a;
        squared.multiply(squared);
        BOOST_TEST(same_bits(squared, reference(a, a)), round);
    }
    // Only negative zeros: each entry +0, as summing from zero gives.
    Matrix negative, zeros;
    for (double& v : negative.m)
        v = -0.0;
    for (double& v : zeros.m)
        v = 0.0;
    Matrix product = negative;
    product.multiply(zeros);
    for (double v : product.m)
        BOOST_TEST(!std::signbit(v));
}

BOOST_AUTO_TEST_CASE(inverse_undoes_the_transform_and_self_multiply_squares) {
    Matrix m;
    m.translate(3, -2, 5);
    m.rotate_degrees(30, 1, 1, 0.5);
    m.scale(2, 0.5, 3);
    Matrix inv;
    BOOST_TEST(m.invert(inv));
    Matrix product = m;
    product.multiply(inv);
    BOOST_TEST(matrices_close(product, Matrix(), 1e-12));

    Matrix in_place = m;
    BOOST_TEST(in_place.invert(in_place));
    BOOST_TEST(matrices_close(in_place, inv));

    Matrix squared = m, expected = m;
    expected.multiply(Matrix(m));
    squared.multiply(squared);
    BOOST_TEST(matrices_close(squared, expected));

    Matrix singular;
    singular.m[0] = singular.m[1] = singular.m[2] = singular.m[3] = 0;
    Matrix untouched;
    untouched.m[7] = 42;
    BOOST_TEST(!singular.invert(untouched));
    BOOST_TEST(untouched.m[7] == 42);
}

BOOST_AUTO_TEST_CASE(placement_axes_project_the_reference_direction) {
    Matrix m;
    m.multiply_placement_axes(Vector3d(0, 0, 2), Vector3d(1, 0, 1));
    BOOST_TEST(points_close(m.transformed_point(Vector3d(1, 0, 0)), Vector3d(1, 0, 0)));
    BOOST_TEST(points_close(m.transformed_point(Vector3d(0, 1, 0)), Vector3d(0, 1, 0)));

    Matrix parallel;
    parallel.multiply_placement_axes(Vector3d(0, 0, 1), Vector3d(0, 0, 3));
    for (int i : {0, 1, 2, 4, 5, 6})
        BOOST_TEST(parallel.m[i] == 0.0);
    BOOST_TEST(parallel.m[10] == 1.0);
}

BOOST_AUTO_TEST_CASE(transformed_plane_moves_with_the_points) {
    Matrix m;
    m.translate(0, 0, 5);
    m.rotate_degrees(90, 1, 0, 0);
    Vector3f n(0, 0, 1);
    double d = -1; // z = 1
    m.transform_plane(n, d);
    Plane moved(n, d);
    BOOST_TEST(std::fabs(OpenGL::plane_distance(moved, m.transformed_point(Vector3d(3, 4, 1)))) < 1e-6);
    BOOST_TEST(OpenGL::plane_distance(moved, m.transformed_point(Vector3d(3, 4, 2))) > 0.99);
}

// A face's normal stays square to the face however the matrix scales: by the inverse transpose,
// which is the matrix itself where it turns, mirrors or scales evenly (those give the same bits).
BOOST_AUTO_TEST_CASE(normals_stay_square_to_their_faces_under_uneven_scales) {
    Matrix uneven;
    uneven.rotate_degrees(30, 0, 0, 1);
    uneven.scale(1, 3, 0.3);
    Matrix mirrored;
    mirrored.scale(-1, 3, 1);
    Matrix even;
    even.rotate_degrees(40, 0, 0.6, 0.8);
    even.scale(-2, -2, -2);
    const Vector3d a(1, 0, 0), b(0, 1, 0), c(0, 0, 1); // a face x + y + z = 1
    for (const Matrix* m : {&uneven, &mirrored, &even}) {
        Vector3f n(1, 1, 1);
        n.normalize();
        m->transform_normal(n);
        const Vector3d pa = m->transformed_point(a), pb = m->transformed_point(b), pc = m->transformed_point(c);
        const Vector3d face = OpenGL::cross(pb - pa, pc - pa);
        const Vector3d nd(n.x, n.y, n.z);
        BOOST_TEST(std::fabs(nd.dot(pb - pa)) < 1e-6);
        BOOST_TEST(std::fabs(nd.dot(pc - pa)) < 1e-6);
        // It points to the side the face's winding gives, the matrix's mirror included.
        const double det = m->m[0] * (m->m[5] * m->m[10] - m->m[6] * m->m[9]) -
                           m->m[4] * (m->m[1] * m->m[10] - m->m[2] * m->m[9]) +
                           m->m[8] * (m->m[1] * m->m[6] - m->m[2] * m->m[5]);
        BOOST_TEST(nd.dot(face) * (det > 0 ? 1 : -1) > 0);
    }
    // An even scale and turn: the matrix's own product, to the bit.
    Vector3f n(0.6f, 0.0f, 0.8f);
    even.transform_normal(n);
    Vector3f want(static_cast<float>(even.m[0] * 0.6f + even.m[8] * 0.8f),
                  static_cast<float>(even.m[1] * 0.6f + even.m[9] * 0.8f),
                  static_cast<float>(even.m[2] * 0.6f + even.m[10] * 0.8f));
    want.normalize();
    BOOST_TEST((n.x == want.x && n.y == want.y && n.z == want.z));
}

BOOST_AUTO_TEST_CASE(zero_vectors_stay_zero_when_normalised) {
    Vector3d d(0, 0, 0);
    d.normalize();
    BOOST_TEST((d == Vector3d(0, 0, 0)));
    Vector3f f(0, 0, 0);
    f.normalize();
    f.normalize_twice();
    BOOST_TEST((f == Vector3f(0, 0, 0)));
    Vector3f g(3, 4, 0);
    g.normalize_twice();
    BOOST_TEST(std::fabs(g.length() - 1.0f) < 1e-6f);
}

BOOST_AUTO_TEST_CASE(plane_point_and_colour_mix) {
    BOOST_TEST(points_close(OpenGL::plane_point(Plane(Vector3f(0, 0, 0), 3)), Vector3d(0, 0, 0)));
    BOOST_TEST(points_close(OpenGL::plane_point(Plane(Vector3f(0, 1, 0), -2)), Vector3d(0, 2, 0)));
    OpenGL::Color out{};
    OpenGL::mix_colour(out, OpenGL::Color{255, 100, 0, 77}, 0x00FF0000u, 0.5f);
    BOOST_TEST(int(out.red) == 127);
    BOOST_TEST(int(out.green) == 50);
    BOOST_TEST(int(out.blue) == 127);
    BOOST_TEST(int(out.alpha) == 77);
}

BOOST_AUTO_TEST_SUITE_END()
