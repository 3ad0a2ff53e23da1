/*
 * Checks B-spline curves and surfaces from their knot lists to their sampled points. Records are
 * loaded as STEP text through a Model_Fixture; the expanded knots can be read right after loading,
 * and build_mesh then fills the points or the sample grid. Expected values come from closed forms,
 * such as a Bezier midpoint or the patch z = x y, and from a second evaluation of the basis that
 * has to agree bit for bit. Further cases give lists that are too long, too short, unsorted or
 * empty, and check that sizes stay bounded and results finite. Each case loads its own model, and
 * the entity pointers are used only while that model exists.
 */
#include "geometry_test_support.h"

#include "model/geometry/ifc_bspline.h"
#include "model/core/ifc_placements.h"

#include "geometry/tessellation.h"

#include <boost/test/unit_test.hpp>

#include <cstring>

namespace {

// The lengths must agree before any element is read. The tolerance of 1e-12 leaves room for the
// rounding of normalised knots such as 1/3.
bool near_vector(const std::vector<double>& got, const std::vector<double>& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::fabs(got[i] - want[i]) > 1e-12) return false;
    return true;
}

// The distance must be strictly below the tolerance, so a point with a NaN coordinate is never the
// same as another.
bool same(const OpenGL::Vector3d& p, const OpenGL::Vector3d& q, double tolerance = 1e-9) {
    return OpenGL::distance(p, q) < tolerance;
}

// The four control points P0 to P3 of the cubic curves below. Only P1 and P2 have y = 2, so the
// height of a curve shows how strongly these two pull.
const std::string bezier_points = "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((1.,2.,0.));\n"
                                  "#3=IFCCARTESIANPOINT((3.,2.,1.));\n#4=IFCCARTESIANPOINT((4.,0.,0.));\n";

// A 4 x 4 grid of points z = x * y on [0, 3] x [0, 3].
std::string surface_fixture(const std::string& entity) {
    // Point (i, j) gets the id 4 i + j + 1. For example i = 1, j = 2 gives #7 = (1, 2, 2), and the
    // last point is #16 = (3, 3, 9). The surface itself is #20, clear of the points' ids.
    std::string text;
    int n = 1;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            text += "#" + std::to_string(n++) + "=IFCCARTESIANPOINT((" + std::to_string(i) + ".," +
                    std::to_string(j) + ".," + std::to_string(i * j) + ".));\n";
    return text + "#20=" + entity + ";\n";
}

// Each inner list has a fixed i, so the first parameter u runs along x and v along y.
const std::string rows = "((#1,#2,#3,#4),(#5,#6,#7,#8),(#9,#10,#11,#12),(#13,#14,#15,#16))";

// The cubic patch of the rows above on knots (0, 1) with multiplicities 4 in both directions.
Ifc_BSpline_Surface_With_Knots* load_cubic_patch(Model_Fixture& model) {
    // A failed load gives null, which the callers must check. The surface belongs to the caller's
    // model.
    if (model.load(
            surface_fixture("IFCBSPLINESURFACEWITHKNOTS(3,3," + rows +
                            ",.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(4,4),(0.,1.),(0.,1.),.UNSPECIFIED.)")) != 0)
        return nullptr;
    return model.get<Ifc_BSpline_Surface_With_Knots>(20);
}

// Cox-de Boor over every term at every level, as the basis was first evaluated.
std::vector<double> whole_recursion(const std::vector<double>& t, int32_t degree, double u) {
    // The reference for bspline_basis. It starts with one term per knot interval and combines
    // neighbours once per degree, skipping nothing, so it is slow but simple to check.
    const std::size_t m = t.size();
    // One term of degree d spans d + 2 knots. With fewer there is no basis, and the unsigned
    // subtraction at the end would wrap.
    if (degree < 0 || m < static_cast<std::size_t>(degree) + 2) return {};
    // At or beyond the last knot every starting term is 1, since the half-open intervals would
    // leave all of them 0. For the knots {0, 0, 1, 1}, degree 1 and u = 1, the terms {1, 1, 1}
    // become {0, 1}: the end belongs to the last control point.
    std::vector<double> n(m - 1);
    for (std::size_t k = 0; k + 1 < m; ++k)
        n[k] = (t[k] <= u && u < t[k + 1]) || u >= t.back() ? 1 : 0;
    for (std::size_t d = 1; d <= static_cast<std::size_t>(degree); ++d)
        for (std::size_t k = 0; k + d + 1 < m; ++k) {
            // The update is done in place. It works because k rises: n[k + 1] still holds the
            // value of the lower degree when n[k] is computed.
            const double a = t[k + d] - t[k];
            const double b = t[k + d + 1] - t[k + 1];
            // A span not longer than 1e-8 contributes 0, which keeps repeated knots from dividing
            // by zero.
            const double left = std::fabs(a) > 1e-8 ? (u - t[k]) / a * n[k] : 0;
            const double right = std::fabs(b) > 1e-8 ? (t[k + d + 1] - u) / b * n[k + 1] : 0;
            n[k] = left + right;
        }
    // Each degree leaves one outdated term at the end. Cutting to m - degree - 1 removes them: 8
    // knots of degree 3 keep 4 terms.
    n.resize(m - static_cast<std::size_t>(degree) - 1);
    return n;
}

// count knots 0 .. count - 1, each repeated times, as a file's lists.
std::string repeated_knots(int count, int times) {
    // For example, count 3 and times 2 give "(2,2,2),(0.,1.,2.)". The point after each knot makes
    // it a real in STEP.
    std::string multiplicities, knots;
    for (int k = 0; k < count; ++k) {
        multiplicities += (k == 0 ? "" : ",") + std::to_string(times);
        knots += (k == 0 ? "" : ",") + std::to_string(k) + ".";
    }
    return "(" + multiplicities + "),(" + knots + ")";
}

// A surface's lists of u_count knots each repeated times in u, and the cubic patch's in v.
std::string repeated_u_knots(int u_count, int times) {
    // The record wants both multiplicity lists first and then both knot lists, so the u text is
    // cut at the "),(" between its two lists and the v lists are put in. From "(4,4),(0.,1.)"
    // comes "(4,4),(4,4),(0.,1.),(0.,1.)".
    const std::string u = repeated_knots(u_count, times);
    const std::size_t middle = u.find("),(");
    return u.substr(0, middle + 1) + ",(4,4)," + u.substr(middle + 2) + ",(0.,1.)";
}

} // namespace

BOOST_AUTO_TEST_SUITE(bspline)

BOOST_AUTO_TEST_CASE(knots_are_shifted_reversed_normalised_and_repeated) {
    // Shifting by 2 gives 0, 0, 2, 4, 4, and dividing by the range 4 gives the expected vector.
    BOOST_TEST(near_vector(expand_knots({1, 1, 1, 1, 1}, {-2, -2, 0, 2, 2}, 4), {0, 0, 0.5, 1, 1}));
    // Falling knots are turned round first: 4, 2, 0 becomes 0, 2, 4 and then 0, 0.5, 1.
    BOOST_TEST(near_vector(expand_knots({1, 1, 1}, {4, 2, 0}, 4), {0, 0.5, 1}));
    // The last argument is the most times one knot is repeated. Here it lets both fours through;
    // in the next check it cuts 1000000000 down to 4.
    BOOST_TEST(near_vector(expand_knots({4, 4}, {0, 1}, 4), {0, 0, 0, 0, 1, 1, 1, 1}));
    // Multiplicities past the knots, hostile counts and negative counts are not used.
    BOOST_TEST(near_vector(expand_knots({2, 1000000000, -5}, {0, 1}, 4), {0, 0, 1, 1, 1, 1}));
    BOOST_TEST(expand_knots({1, 1}, {}, 4).empty());
}

// The basis is evaluated only where it can differ from zero; a rising vector gives, term for term
// and bit for bit, what the recursion over every term gives.
BOOST_AUTO_TEST_CASE(basis_of_the_span_is_the_recursion_over_every_term) {
    // All vectors have at least 8 knots, so even degree 6 leaves a term to compare. They cover
    // clamped ends, repeated inner knots, evenly spaced knots, more repeats than a low degree
    // needs, and a gap of 1e-9 that falls under the 1e-8 limit for spans.
    const std::vector<std::vector<double>> vectors = {
        {0, 0, 0, 0, 1, 1, 1, 1},
        {0, 0, 0, 0.25, 0.5, 0.5, 0.75, 1, 1, 1},
        {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1},
        {0, 0, 1e-9, 0.3, 0.3, 0.3, 0.3, 0.7, 1, 1},
        {0, 0, 0, 0, 0, 0, 0.5, 1, 1, 1, 1, 1, 1},
    };
    int compared = 0;
    for (const std::vector<double>& t : vectors)
        for (int32_t degree = 0; degree <= 6; ++degree)
            for (double u : {-0.5, 0.0, 1e-10, 0.1, 0.25, 0.3, 0.333, 0.5, 0.71, 0.999999, 1.0, 1.5}) {
                const std::vector<double> got = bspline_basis(t, degree, u);
                const std::vector<double> want = whole_recursion(t, degree, u);
                BOOST_TEST_INFO("knots " << t.size() << " degree " << degree << " u " << u);
                BOOST_TEST(got.size() == want.size());
                // The loop stops at the shorter vector, because a failed size check above does not
                // end the case.
                for (std::size_t k = 0; k < got.size() && k < want.size(); ++k) {
                    BOOST_TEST_INFO("term " << k);
                    // Comparing the bytes is stricter than ==: a difference in the last digit
                    // fails, and so does 0.0 against -0.0.
                    BOOST_TEST(std::memcmp(&got[k], &want[k], sizeof(double)) == 0);
                }
                ++compared;
            }
    // Five vectors, seven degrees and twelve parameters make 420 comparisons. The count shows that
    // no loop was left out.
    BOOST_TEST(compared == 5 * 7 * 12);
}

// Knots out of order are put in order with their multiplicities (they gave a vector going back and
// forth, whose spans overlapped), and a shift beyond the doubles gives no knots (it gave infinite
// and undefined knots).
BOOST_AUTO_TEST_CASE(knots_out_of_order_are_sorted_and_knots_beyond_doubles_are_none) {
    // Sorted, the knots are 0, 1, 2, 3, and division by 3 gives the thirds.
    BOOST_TEST(near_vector(expand_knots({1, 1, 1, 1}, {0, 2, 1, 3}, 4), {0, 1.0 / 3, 2.0 / 3, 1}));
    // The multiplicities must move with their knots: 0.5 keeps its 3 and 1 keeps its 1, although 1
    // comes first in the list.
    BOOST_TEST(near_vector(expand_knots({2, 1, 3}, {0, 1, 0.5}, 4), {0, 0, 0.5, 0.5, 0.5, 1}));
    // Each knot is finite, but their distance of 3.4e308 is beyond the largest double, about
    // 1.8e308, so normalising has no finite result.
    BOOST_TEST(expand_knots({1, 1}, {-1.7e308, 1.7e308}, 4).empty());
}

// A curve's or a surface's expanded knot vector beyond its bound is left empty and fails the
// build with a message (the last rows of a surface's grid weigh every term of the vector); a vector at the bound is built. A degree
// beyond the largest gives no basis, as a degree beyond the knots does.
BOOST_AUTO_TEST_CASE(knot_vectors_beyond_their_bound_fail_the_build_with_a_message) {
    // Degree 15 repeats a knot 16 times: 65,537 knots are one vector of 1,048,592 knots, beyond 2^20.
    static_assert(65537u * 16u > max_bspline_knots && 65536u * 16u == max_bspline_knots);
    // A surface has its own lower bound of 256 * 16 = 4,096 knots in one direction; 257 knots of
    // multiplicity 16 give 4,112.
    static_assert(257u * 16u > max_bspline_surface_knots && 256u * 16u == max_bspline_surface_knots);
    struct Case {
        const char* what;
        std::string record;
        bool curve;
        bool fails;
    };
    // Each bound is tested from both sides, with one distinct knot more and with exactly as many
    // as fit. The surfaces vary in u only; v keeps the 8 knots of the cubic patch.
    const std::vector<Case> cases = {
        {"curve beyond", "IFCBSPLINECURVEWITHKNOTS(15,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.," +
                             repeated_knots(65537, 16) + ",.UNSPECIFIED.)", true, true},
        {"curve at the bound", "IFCBSPLINECURVEWITHKNOTS(15,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.," +
                                   repeated_knots(65536, 16) + ",.UNSPECIFIED.)", true, false},
        {"surface beyond in u", "IFCBSPLINESURFACEWITHKNOTS(15,3," + rows + ",.UNSPECIFIED.,.F.,.F.,.F.," +
                                    repeated_u_knots(257, 16) + ",.UNSPECIFIED.)", false, true},
        {"surface at the bound", "IFCBSPLINESURFACEWITHKNOTS(15,3," + rows + ",.UNSPECIFIED.,.F.,.F.,.F.," +
                                     repeated_u_knots(256, 16) + ",.UNSPECIFIED.)", false, false},
    };
    for (const Case& c : cases) {
        BOOST_TEST_INFO(c.what);
        Model_Fixture model;
        if (c.curve) {
            BOOST_REQUIRE(model.load(bezier_points + "#5=" + c.record + ";\n") == 0);
            auto* curve = model.get<Ifc_BSpline_Curve_With_Knots>(5);
            BOOST_REQUIRE(curve != nullptr);
            // This is read before build_mesh, so an empty vector here comes from loading.
            // build_mesh then has to report it by throwing.
            BOOST_TEST(curve->expanded_knots.empty() == c.fails);
            if (c.fails) {
                BOOST_CHECK_THROW(curve->build_mesh(), OpenGL::Tess_Limit_Error);
                // The failed build must not leave part of a curve behind.
                BOOST_TEST(curve->points.count() == 0u);
            } else {
                BOOST_CHECK_NO_THROW(curve->build_mesh());
                BOOST_TEST(curve->points.count() > 2u);
            }
        } else {
            BOOST_REQUIRE(model.load(surface_fixture(c.record)) == 0);
            auto* surface = model.get<Ifc_BSpline_Surface_With_Knots>(20);
            BOOST_REQUIRE(surface != nullptr);
            // Only the u vector is over the bound, and that alone must fail the surface.
            BOOST_TEST(surface->expanded_u_knots.empty() == c.fails);
            if (c.fails) {
                BOOST_CHECK_THROW(surface->build_mesh(), OpenGL::Tess_Limit_Error);
                BOOST_TEST(surface->sample_points.empty());
            } else {
                BOOST_CHECK_NO_THROW(surface->build_mesh());
                BOOST_TEST(!surface->sample_points.empty());
            }
        }
    }
    std::vector<double> uniform(100);
    for (std::size_t k = 0; k < uniform.size(); ++k)
        uniform[k] = static_cast<double>(k) / 99;
    // 100 knots and the largest degree, 63, leave 100 - 63 - 1 = 36 terms.
    BOOST_TEST(bspline_basis(uniform, max_bspline_degree, 0.5).size() == 100u - 64u);
    // One degree more would still leave 35 terms by the knot count, so the empty result comes from
    // the degree bound and not from a lack of knots.
    BOOST_TEST(bspline_basis(uniform, max_bspline_degree + 1, 0.5).empty());
}

// A hostile file's degree may be the largest integer: the most a knot is repeated is found from it
// without an overflow, and the curve and the surface are built from what their knots give.
BOOST_AUTO_TEST_CASE(largest_integer_degree_is_clamped_without_overflow) {
    // The largest 32-bit integer, for which degree + 1 does not fit the type. It serves as degree
    // and as multiplicity, so neither can limit the other.
    const std::string largest = "2147483647";
    Model_Fixture curve_model;
    BOOST_REQUIRE(curve_model.load(bezier_points + "#5=IFCBSPLINECURVEWITHKNOTS(" + largest +
                                   ",(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(" + largest + "," + largest +
                                   "),(0.,1.),.UNSPECIFIED.);\n") == 0);
    auto* curve = curve_model.get<Ifc_BSpline_Curve_With_Knots>(5);
    BOOST_REQUIRE(curve != nullptr);
    // Two knots are repeated 64 times each, one more than the largest degree of 63.
    BOOST_TEST(curve->expanded_knots.size() == 128u);
    curve->build_mesh();
    // Only a ceiling is checked: the huge degree must not turn into a huge number of samples.
    BOOST_TEST(curve->points.count() < 10000u);
    Model_Fixture surface_model;
    BOOST_REQUIRE(surface_model.load(surface_fixture("IFCBSPLINESURFACEWITHKNOTS(" + largest + "," + largest + "," +
                                                     rows + ",.UNSPECIFIED.,.F.,.F.,.F.,(" + largest + "," +
                                                     largest + "),(4,4),(0.,1.),(0.,1.),.UNSPECIFIED.)")) == 0);
    auto* surface = surface_model.get<Ifc_BSpline_Surface_With_Knots>(20);
    BOOST_REQUIRE(surface != nullptr);
    BOOST_TEST(surface->expanded_u_knots.size() == 128u);
    // The v multiplicities of 4 are below the limit and are kept as given: 2 * 4 = 8 knots.
    BOOST_TEST(surface->expanded_v_knots.size() == 8u);
    surface->build_mesh();
    BOOST_TEST(surface->sample_points.size() < 100000u);
}

// The knots normalise to 0, 0, 0.5, 1, 1, so each half of the range covers one leg of the polygon.
// The parameter 0.25 is the middle of the first leg, 0.5 the corner and 0.75 the middle of the
// second leg.
BOOST_AUTO_TEST_CASE(degree_one_curve_is_its_control_polygon) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load("#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCCARTESIANPOINT((2.,0.,0.));\n"
                   "#3=IFCCARTESIANPOINT((2.,4.,0.));\n"
                   "#5=IFCBSPLINECURVEWITHKNOTS(1,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.,(2,1,2),(0.,1.,2.),"
                   ".UNSPECIFIED.);\n") == 0);
    auto* curve = model.get<Ifc_BSpline_Curve_With_Knots>(5);
    BOOST_REQUIRE(curve != nullptr);
    BOOST_TEST(same(curve->point_at_parameter(0.25), OpenGL::Vector3d(1, 0, 0)));
    BOOST_TEST(same(curve->point_at_parameter(0.5), OpenGL::Vector3d(2, 0, 0)));
    BOOST_TEST(same(curve->point_at_parameter(0.75), OpenGL::Vector3d(2, 2, 0)));
    curve->build_mesh();
    // Checked with REQUIRE, since the next line indexes from the end and would wrap on an empty
    // list.
    BOOST_REQUIRE(curve->points.count() > 2u);
    // The last sample has to reach the last control point, or the curve would stop short.
    BOOST_TEST(same(curve->points[curve->points.count() - 1], OpenGL::Vector3d(2, 4, 0)));
}

BOOST_AUTO_TEST_CASE(clamped_cubic_passes_through_its_ends_and_is_a_bezier_curve) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(bezier_points +
                   "#5=IFCBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),"
                   ".UNSPECIFIED.);\n"
                   "#6=IFCRATIONALBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),"
                   ".UNSPECIFIED.,(1.,1.,1.,1.));\n") == 0);
    auto* curve = model.get<Ifc_BSpline_Curve_With_Knots>(5);
    auto* rational = model.get<Ifc_Rational_BSpline_Curve_With_Knots>(6);
    BOOST_REQUIRE(curve != nullptr);
    BOOST_REQUIRE(rational != nullptr);
    // The ends are compared exactly: with four equal knots at each end one basis term is 1 and the
    // others are 0, so no rounding is involved.
    BOOST_TEST((curve->point_at_parameter(0) == OpenGL::Vector3d(0, 0, 0)));
    BOOST_TEST((curve->point_at_parameter(1) == OpenGL::Vector3d(4, 0, 0)));
    // (P0 + 3 P1 + 3 P2 + P3) / 8.
    BOOST_TEST(same(curve->point_at_parameter(0.5), OpenGL::Vector3d(2, 1.5, 0.375)));
    // Equal weights cancel in the quotient, so the rational curve has to agree with the plain one
    // within the tolerance.
    for (double u : {0.1, 0.37, 0.5, 0.93})
        BOOST_TEST(same(curve->point_at_parameter(u), rational->point_at_parameter(u)));
    BOOST_TEST(std::fabs(curve->parameter_step() - 1.0 / 9) < 1e-12);
}

BOOST_AUTO_TEST_CASE(rational_weights_pull_the_curve_towards_their_point) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(bezier_points +
                   "#6=IFCRATIONALBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),"
                   ".UNSPECIFIED.,(1.,5.));\n") == 0);
    // Only two of the four weights are given, so the weights are 1, 5, 1, 1. At 0.5 the height is
    // (3 * 5 * 2 + 3 * 2) / (1 + 15 + 3 + 1) = 36 / 20 = 1.8, against 1.5 for equal weights.
    auto* rational = model.get<Ifc_Rational_BSpline_Curve_With_Knots>(6);
    BOOST_REQUIRE(rational != nullptr);
    // Weights past the list count 1; the heavy second point lifts the middle.
    BOOST_TEST(rational->point_at_parameter(0.5).y > 1.5);
}

BOOST_AUTO_TEST_CASE(surface_grid_reaches_one_step_beyond_its_range) {
    Model_Fixture model;
    auto* surface = load_cubic_patch(model);
    BOOST_REQUIRE(surface != nullptr);
    BOOST_TEST(std::fabs(surface->u_step() - 1.0 / 18) < 1e-12);
    surface->build_mesh();
    // In each direction the samples run from -1/18 to 1 + 1/18, which is 20 steps and so 21
    // samples.
    BOOST_TEST(surface->sample_points.size() == 21u * 21u);
    BOOST_TEST(std::fabs(surface->sample_parameters[0].u + 1.0 / 18) < 1e-12);
    BOOST_TEST(std::fabs(surface->sample_parameters[0].v + 1.0 / 18) < 1e-12);
    // z = x y is reproduced by a cubic patch: the middle is (1.5, 1.5, 2.25).
    BOOST_TEST(same(surface->point_at(0.5, 0.5), OpenGL::Vector3d(1.5, 1.5, 2.25)));
    // Goes from parameters to a point and back. One grid step is allowed here; the next case asks
    // for much more.
    const Surface_Parameters uv = surface->parameters_of_point(surface->point_at(0.5, 0.5));
    BOOST_TEST(std::fabs(uv.u - 0.5) < 1.0 / 18);
    BOOST_TEST(std::fabs(uv.v - 0.5) < 1.0 / 18);
}

BOOST_AUTO_TEST_CASE(surface_gives_back_the_parameters_of_its_points) {
    Model_Fixture model;
    auto* surface = load_cubic_patch(model);
    BOOST_REQUIRE(surface != nullptr);
    // The patch is (3 u, 3 v, 9 u v): points between the samples of the grid.
    for (const auto& [u, v] : {std::pair{0.3, 0.7}, std::pair{0.01, 0.99}, std::pair{0.5123, 0.0371}}) {
        // The tolerance of 1e-7 is far below the grid step of 1/18, so giving back the nearest
        // sample would not pass. The result has to be refined between the samples.
        const Surface_Parameters uv = surface->parameters_of_point(surface->point_at(u, v));
        BOOST_TEST(std::fabs(uv.u - u) < 1e-7);
        BOOST_TEST(std::fabs(uv.v - v) < 1e-7);
    }
    // Beyond u = 1 the nearest point lies on that end of the range, where
    // 3 (3 v - 1.5) + 9 (9 v - 4.95) = 0.
    const Surface_Parameters beyond = surface->parameters_of_point(OpenGL::Vector3d(3.3, 1.5, 4.95));
    // The result must be clamped to the range exactly, though the grid itself reaches a step
    // beyond it.
    BOOST_TEST(beyond.u == 1.0);
    // The equation above multiplies out to 90 v - 49.05 = 0, so v = 0.545.
    BOOST_TEST(std::fabs(beyond.v - 49.05 / 90) < 1e-6);
}

// Empty lists expand to no knots, so there is no basis to weigh the control points with. The
// surface still has to answer, with fixed values instead of a division by an empty range.
BOOST_AUTO_TEST_CASE(surface_without_knots_gives_the_origin_and_half_steps) {
    Model_Fixture model;
    BOOST_REQUIRE(model.load(surface_fixture("IFCBSPLINESURFACEWITHKNOTS(3,3," + rows +
                                             ",.UNSPECIFIED.,.F.,.F.,.F.,(),(),(),(),.UNSPECIFIED.)")) == 0);
    auto* surface = model.get<Ifc_BSpline_Surface_With_Knots>(20);
    BOOST_REQUIRE(surface != nullptr);
    BOOST_TEST(surface->u_step() == 0.5);
    BOOST_TEST((surface->point_at(0.3, 0.3) == OpenGL::Vector3d(0, 0, 0)));
}

BOOST_AUTO_TEST_CASE(rational_curve_of_unit_weights_is_its_plain_curve) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(bezier_points +
                   "#5=IFCBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),."
                   "UNSPECIFIED.);\n"
                   "#6=IFCRATIONALBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,1.),"
                   ".UNSPECIFIED.,(1.,1.,1.,1.));\n") == 0);
    auto* plain = model.get<Ifc_BSpline_Curve_With_Knots>(5);
    auto* rational = model.get<Ifc_Rational_BSpline_Curve_With_Knots>(6);
    BOOST_REQUIRE((plain != nullptr && rational != nullptr));
    // Both ends are included, where the basis is evaluated at the first and last knot.
    for (double u : {0.0, 0.13, 0.5, 0.77, 1.0})
        BOOST_TEST(same(plain->point_at_parameter(u), rational->point_at_parameter(u)));
}

// Lists that disagree in length are read only as far as both go.
BOOST_AUTO_TEST_CASE(knots_without_multiplicities_and_short_weight_rows_stay_in_their_lists) {
    Model_Fixture model;
    BOOST_REQUIRE(
        model.load(
            bezier_points +
            "#5=IFCBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4),(0.,0.5,1.),"
            ".UNSPECIFIED.);\n"
            "#6=IFCBSPLINECURVEWITHKNOTS(3,(#1,#2,#3,#4),.UNSPECIFIED.,.F.,.F.,(4,4,4,2000000000),(0.,1.),"
            ".UNSPECIFIED.);\n") == 0);
    // One multiplicity for three knots: only the first knot is used, 4 times. A cubic needs at
    // least 5 knots for one term, so there is no basis, and the point only has to be finite.
    auto* few = model.get<Ifc_BSpline_Curve_With_Knots>(5);
    // Four multiplicities for two knots: the last two, 2000000000 among them, have no knot and are
    // ignored. What remains is the clamped cubic, so its midpoint is the known (2, 1.5, 0.375).
    auto* many = model.get<Ifc_BSpline_Curve_With_Knots>(6);
    BOOST_REQUIRE((few != nullptr && many != nullptr));
    BOOST_TEST(few->expanded_knots.size() == 4u);
    BOOST_TEST(many->expanded_knots.size() == 8u);
    BOOST_TEST(std::isfinite(few->point_at_parameter(0.5).x));
    many->build_mesh();
    BOOST_TEST(same(many->point_at_parameter(0.5), OpenGL::Vector3d(2, 1.5, 0.375)));

    // A second model is needed because the surface's points use the ids #1 to #16 again.
    Model_Fixture surfaces;
    BOOST_REQUIRE(surfaces.load(surface_fixture("IFCRATIONALBSPLINESURFACEWITHKNOTS(3,3," + rows +
                                                ",.UNSPECIFIED.,.F.,.F.,.F.,(4,4),(4),(0.,1.),(0.,1.),"
                                                ".UNSPECIFIED.,((1.,1.),(1.)))")) == 0);
    auto* surface = surfaces.get<Ifc_Rational_BSpline_Surface_With_Knots>(20);
    BOOST_REQUIRE(surface != nullptr);
    // The v direction has one multiplicity for two knots, and the weights cover 3 of the 16
    // points. The build must neither read past these lists nor divide by a zero sum of weights.
    surface->build_mesh();
    // One test per point is enough, as a NaN or an infinity in any coordinate makes the sum not
    // finite.
    for (const OpenGL::Vector3d& p : surface->sample_points)
        BOOST_TEST(std::isfinite(p.x + p.y + p.z));
}

BOOST_AUTO_TEST_SUITE_END()
