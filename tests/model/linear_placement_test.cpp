#include "model_test_support.h"

#include "core/text_reason.h"
#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_linear_placement.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>

namespace {

struct Degree_Model : Model_Fixture {
    Degree_Model() { plane_angle_factor = degrees_to_radians; }
    ~Degree_Model() { plane_angle_factor = degrees_to_radians; }
    Degree_Model(const Degree_Model&) = delete;
    Degree_Model& operator=(const Degree_Model&) = delete;
};

// A straight IFC4X1 alignment curve #5 of length 100 from the origin heading the
// given direction (degrees).
std::string straight_curve(double direction = 0) {
    return "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCLINESEGMENT2D(#1," + std::to_string(direction) +
           ",100.);\n#3=IFCALIGNMENT2DHORIZONTALSEGMENT(.F.,$,$,#2);\n"
           "#4=IFCALIGNMENT2DHORIZONTAL(0.,(#3));\n#5=IFCALIGNMENTCURVE(#4,$,$);\n";
}

OpenGL::Vector3d placed_origin(Ifc_Object_Placement& placement) {
    OpenGL::Matrix m;
    placement.get_matrix(m);
    return m.transformed_point(OpenGL::Vector3d(0, 0, 0));
}

OpenGL::Vector3d placed_direction(Ifc_Object_Placement& placement, const OpenGL::Vector3d& d) {
    OpenGL::Matrix m;
    placement.get_matrix(m);
    OpenGL::Vector3d v = d;
    m.transform_direction(v);
    return v;
}

bool near(const OpenGL::Vector3d& p, double x, double y, double z, double tolerance = 1e-9) {
    return std::fabs(p.x - x) <= tolerance && std::fabs(p.y - y) <= tolerance &&
           std::fabs(p.z - z) <= tolerance;
}

// A clothoid stretch of an IFC4X3 curve segment and where its point at a distance
// from the segment's start lies, from a numeric integration of the heading
// t^2 / (2 A |A|). placed: the segment starts at (10, 5) heading +y instead of the
// origin heading +x.
struct Spiral_Row {
    double constant;
    double start;
    double length;
    double s;
    bool placed;
    double x;
    double y;
};

std::ostream& operator<<(std::ostream& out, const Spiral_Row& row) {
    return out << "A " << row.constant << " from " << row.start << " over " << row.length << " at " << row.s;
}

const Spiral_Row spiral_rows[] = {
    // Entry spirals start before the zero-curvature point: a left turn easing out...
    {-200, -40, 40, 40, false, 39.99573344169142, 0.5333089527766461},
    {-200, -40, 40, 20, false, 19.99911667726991, 0.1666632262177359},
    // ...and a right one.
    {200, -40, 40, 40, false, 39.99573344169142, -0.5333089527766461},
    {200, -40, 40, 20, true, 10.1666632262177359, 24.99911667726991},
    // Exit spirals from the zero-curvature point or from further along it.
    {200, 0, 40, 40, false, 39.99840002962952, 0.2666590477143521},
    {200, 10, 30, 30, false, 29.998706271272614, 0.2249941842164731},
    // Walked backwards from its far end.
    {200, 40, -40, 40, false, 39.99573344169142, -0.5333089527766467},
};

// A vertical segment of an IFC4X3 gradient curve in the distance-height plane, and its height at
// distances along the horizontal: a grade's line, a crest (walked clockwise) or a sag (anticlockwise)
// of a circle, each from a start grade. The reference: z = z0 + g u on the line, and on the circle
// z = zc -+ sqrt(R^2 - (x - xc)^2) about the centre a radius across the start tangent.
struct Vertical_Row {
    const char* kind;
    double radius; // 0: a line
    bool crest;
    double grade;
    double length; // along the horizontal
};

std::ostream& operator<<(std::ostream& out, const Vertical_Row& row) {
    return out << row.kind << " of " << row.radius << " from " << row.grade;
}

const Vertical_Row vertical_rows[] = {
    {"grade", 0, false, 0.03, 1000},  {"grade", 0, false, -0.04, 800},    {"crest", 2000, true, 0.04, 200},
    {"sag", 2000, false, -0.04, 200}, {"crest", 10000, true, 0.025, 400}, {"sag", 5000, false, 0.0, 300},
};

// All the digits of a real, with its point.
std::string real17(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    std::string out = text;
    return out.find_first_of(".eE") == std::string::npos ? out + "." : out;
}

// Heights are asked in file units; the start is at 120 along, 35 up.
double reference_height(const Vertical_Row& row, double u) {
    const double t = std::atan(row.grade);
    if (row.radius == 0) return 35 + row.grade * u;
    const double side = row.crest ? -1 : 1;
    const double xc = 120 - side * row.radius * std::sin(t), zc = 35 + side * row.radius * std::cos(t);
    const double w = 120 + u - xc;
    return zc - side * std::sqrt(row.radius * row.radius - w * w);
}

// The Fresnel integrals of the clothoid of constant a from its origin, by their power series:
// x = sum (-1)^n t^(4n+1) / ((4n+1) (2n)! (2a^2)^(2n)), y the odd terms likewise.
void fresnel_reference(double a, double t, double& x, double& y) {
    const double k = 1 / (2 * a * a);
    x = 0, y = 0;
    double power = t, factorial = 1;
    for (int m = 0; m < 40; ++m) {
        if (m > 0) {
            power *= k * t * t;
            factorial *= m;
        }
        const double term = ((m / 2) % 2 == 0 ? 1 : -1) * power / ((2 * m + 1) * factorial);
        (m % 2 == 0 ? x : y) += term;
    }
}

} // namespace

BOOST_AUTO_TEST_SUITE(linear_placement)

// Points by distance along an IFC4X3 alignment are evaluated on its curve segments; an
// entry spiral used to be turned by half a turn (tens of metres off at its end).
BOOST_DATA_TEST_CASE(clothoid_segments_follow_their_spiral_on_both_sides_of_its_inflection,
                     boost::unit_test::data::make(spiral_rows), row) {
    Degree_Model model;
    const std::string placement = row.placed ? "#5=IFCCARTESIANPOINT((10.,5.));\n#6=IFCDIRECTION((0.,1.));\n"
                                               "#7=IFCAXIS2PLACEMENT2D(#5,#6);\n"
                                             : "#7=IFCAXIS2PLACEMENT2D(#1,#2);\n";
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n"
                                   "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n#4=IFCCLOTHOID(#3," +
                                       std::to_string(row.constant) + ");\n" + placement +
                                       "#8=IFCCURVESEGMENT(.CONTINUOUS.,#7,IFCLENGTHMEASURE(" +
                                       std::to_string(row.start) + "),IFCLENGTHMEASURE(" +
                                       std::to_string(row.length) + "),#4);\n",
                                   "IFC4X3"),
                        0);
    auto* segment = model.get<Ifc_Curve_Segment>(8);
    BOOST_REQUIRE(segment != nullptr);
    OpenGL::Vector3d p;
    BOOST_REQUIRE(segment->point_at_local_distance(row.s, p));
    BOOST_TEST(near(p, row.x, row.y, 0, 2e-3), p.x << ", " << p.y);
}

// The vertical offset goes up (+z), the lateral offset to the left of the
// direction of travel: 30 along, 2 to the left, 1 up.
BOOST_AUTO_TEST_CASE(ifc4x1_placement_sits_at_its_distance_with_offsets_left_and_up) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(model.load(straight_curve() + "#20=IFCDISTANCEEXPRESSION(30.,2.,1.,$,.T.);\n"
                                                      "#21=IFCLINEARPLACEMENT(#5,#20,$,$);\n",
                                   "IFC4X1"),
                        0);
    auto* placement = model.get<Ifc_Linear_Placement_4x1>(21);
    BOOST_REQUIRE(placement != nullptr);
    BOOST_TEST(near(placed_origin(*placement), 30, 2, 1));
}

BOOST_AUTO_TEST_CASE(linear_placement_at_distance_d_along_a_straight_alignment_sits_at_d) {
    for (const double d : {0.0, 12.5, 100.0}) {
        Degree_Model model;
        BOOST_REQUIRE_EQUAL(model.load(straight_curve(90) + "#20=IFCDISTANCEEXPRESSION(" + std::to_string(d) +
                                           ",$,$,$,.T.);\n#21=IFCLINEARPLACEMENT(#5,#20,$,$);\n",
                                       "IFC4X1"),
                            0);
        auto* placement = model.get<Ifc_Linear_Placement_4x1>(21);
        BOOST_REQUIRE(placement != nullptr);
        BOOST_TEST(near(placed_origin(*placement), 0, d, 0, 1e-9), "distance " << d);
    }
}

BOOST_AUTO_TEST_CASE(ifc4x1_orientation_frame_turns_the_distance_translation) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(model.load(straight_curve() +
                                       "#20=IFCDISTANCEEXPRESSION(30.,2.,1.,$,.T.);\n"
                                       "#30=IFCDIRECTION((0.,1.,0.));\n#31=IFCDIRECTION((0.,0.,1.));\n"
                                       "#32=IFCORIENTATIONEXPRESSION(#30,#31);\n"
                                       "#33=IFCDIRECTION((1.,0.,0.));\n"
                                       "#34=IFCORIENTATIONEXPRESSION(#33,#31);\n"
                                       "#21=IFCLINEARPLACEMENT(#5,#20,#32,$);\n"
                                       "#22=IFCLINEARPLACEMENT(#5,#20,#34,$);\n",
                                   "IFC4X1"),
                        0);
    auto* turned = model.get<Ifc_Linear_Placement_4x1>(21);
    auto* plain = model.get<Ifc_Linear_Placement_4x1>(22);
    BOOST_REQUIRE(turned != nullptr);
    BOOST_REQUIRE(plain != nullptr);
    BOOST_TEST(near(placed_origin(*plain), 30, 2, 1));
    BOOST_TEST(near(placed_direction(*plain, OpenGL::Vector3d(1, 0, 0)), 1, 0, 0));
    // x turns to +y and y to -x; the translation is expressed in that frame.
    BOOST_TEST(near(placed_direction(*turned, OpenGL::Vector3d(1, 0, 0)), 0, 1, 0));
    BOOST_TEST(near(placed_direction(*turned, OpenGL::Vector3d(0, 1, 0)), -1, 0, 0));
    BOOST_TEST(near(placed_origin(*turned), -2, 30, 1));
}

BOOST_AUTO_TEST_CASE(ifc4x1_placement_on_a_curve_that_is_no_alignment_adds_no_translation) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCCARTESIANPOINT((5.,5.));\n#2=IFCPOLYLINE((#1,#1));\n"
                   "#20=IFCDISTANCEEXPRESSION(30.,2.,1.,$,.T.);\n#21=IFCLINEARPLACEMENT(#2,#20,$,$);\n",
                   "IFC4X1"),
        0);
    auto* placement = model.get<Ifc_Linear_Placement_4x1>(21);
    BOOST_REQUIRE(placement != nullptr);
    BOOST_TEST(near(placed_origin(*placement), 0, 0, 0));
}

BOOST_AUTO_TEST_CASE(ifc4x2_placement_places_at_the_origin_of_its_chain) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(model.load(straight_curve() + "#20=IFCDISTANCEEXPRESSION(30.,2.,1.,$,.T.);\n"
                                                      "#21=IFCLINEARPLACEMENT($,#5,#20,$,$);\n",
                                   "IFC4X2"),
                        0);
    auto* placement = model.get<Ifc_Linear_Placement_4x2>(21);
    BOOST_REQUIRE(placement != nullptr);
    BOOST_TEST(placement->distance != nullptr);
    BOOST_TEST(near(placed_origin(*placement), 0, 0, 0));
}

// The basis curve here is the IFC4X1 alignment curve, whose length at a parameter
// is the parameter itself.
BOOST_AUTO_TEST_CASE(ifc4x3_point_by_distance_places_at_its_distance_along_the_basis_curve) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(
        model.load(straight_curve(90) +
                       "#20=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(40.),3.,1.,$,#5);\n"
                       "#21=IFCAXIS2PLACEMENTLINEAR(#20,$,$);\n#22=IFCLINEARPLACEMENT($,#21,$);\n"
                       "#30=IFCPOINTBYDISTANCEEXPRESSION(IFCPARAMETERVALUE(0.5),$,$,$,#5);\n"
                       "#31=IFCDIRECTION((0.,0.,0.));\n#32=IFCAXIS2PLACEMENTLINEAR(#30,#31,$);\n"
                       "#33=IFCLINEARPLACEMENT($,#32,$);\n",
                   "IFC4X3"),
        0);
    auto* placement = model.get<Ifc_Linear_Placement_4x3>(22);
    BOOST_REQUIRE(placement != nullptr);
    // 40 along +y, 3 to the left (-x), 1 up; the placement's x axis is the tangent.
    BOOST_TEST(near(placed_origin(*placement), -3, 40, 1, 1e-6));
    BOOST_TEST(near(placed_direction(*placement, OpenGL::Vector3d(1, 0, 0)), 0, 1, 0, 1e-6));
    auto* by_parameter = model.get<Ifc_Linear_Placement_4x3>(33);
    BOOST_REQUIRE(by_parameter != nullptr);
    BOOST_TEST(near(placed_origin(*by_parameter), 0, 0.5, 0, 1e-6));
    // A zero axis stands for +z.
    BOOST_TEST(near(placed_direction(*by_parameter, OpenGL::Vector3d(0, 0, 1)), 0, 0, 1, 1e-9));
}

BOOST_AUTO_TEST_CASE(placement_matrix_and_expressions_round_trip_through_the_cache) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(model.load(straight_curve() + "#20=IFCDISTANCEEXPRESSION(30.,2.,1.,4.,.T.);\n"
                                                      "#21=IFCLINEARPLACEMENT(#5,#20,$,$);\n",
                                   "IFC4X1"),
                        0);
    auto* placement = model.get<Ifc_Linear_Placement_4x1>(21);
    auto* distance = model.get<Ifc_Distance_Expression>(20);
    BOOST_REQUIRE(placement != nullptr);
    BOOST_REQUIRE(distance != nullptr);
    OpenGL::Matrix m;
    placement->get_matrix(m);
    Ifc_Linear_Placement cached;
    BOOST_TEST(cache_round_trips(*placement, cached));
    BOOST_TEST((cached.matrix == placement->matrix));
    Ifc_Distance_Expression cached_distance;
    BOOST_TEST(cache_round_trips(*distance, cached_distance));
    BOOST_TEST(cached_distance.distance_along == 30);
    BOOST_TEST(cached_distance.offset_longitudinal.value == 4);
    BOOST_TEST(cached_distance.along_horizontal.value == 1);
}

// A point by distance on a segmented reference curve reads its cant: a constant stretch whose axis
// leans by asin 0.1 (the right rail up), then a transition to the level end point. The stretches
// keep through the cache.
BOOST_AUTO_TEST_CASE(cant_stretches_of_a_segmented_reference_curve_keep_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load(
            "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
            "#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#1,#4);\n"
            "#6=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#5);\n"
            "#7=IFCCOMPOSITECURVE((#6),.F.);\n#8=IFCGRADIENTCURVE((#6),.F.,#7,$);\n"
            "#9=IFCCARTESIANPOINT((0.,0.,0.));\n#10=IFCDIRECTION((0.,0.1,0.99498743710662));\n"
            "#11=IFCDIRECTION((1.,0.,0.));\n#12=IFCAXIS2PLACEMENT3D(#9,#10,#11);\n"
            "#13=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(40.),#5);\n"
            "#14=IFCCARTESIANPOINT((40.,0.,0.));\n#15=IFCAXIS2PLACEMENT3D(#14,#10,#11);\n"
            "#16=IFCCLOTHOID(#3,60.);\n"
            "#17=IFCCURVESEGMENT(.CONTINUOUS.,#15,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(60.),#16);\n"
            "#18=IFCCARTESIANPOINT((100.,0.,0.));\n#19=IFCAXIS2PLACEMENT3D(#18,$,#11);\n"
            "#20=IFCSEGMENTEDREFERENCECURVE((#13,#17),.F.,#8,#19);\n"
            "#21=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,$,$,#20);\n",
            "IFC4X3"),
        0);
    auto* along = model.get<Ifc_Point_By_Distance_Expression>(21);
    BOOST_REQUIRE(along != nullptr);
    BOOST_TEST(along->basis_curve == model.by_number(8));
    const double lean = -std::asin(0.1);
    BOOST_REQUIRE(along->cant.size() == 2u);
    BOOST_TEST(std::fabs(along->cant_turn_at(10) - lean) < 1e-12);
    BOOST_TEST(std::fabs(along->cant_turn_at(70) - lean / 2) < 1e-12);
    // An end point without an axis stands level; past the end the last turn holds.
    BOOST_TEST(std::fabs(along->cant_turn_at(100)) < 1e-12);
    BOOST_TEST(std::fabs(along->cant_turn_at(1e9)) < 1e-12);
    BOOST_TEST(std::fabs(along->cant_turn_at(-5) - lean) < 1e-12);
    Ifc_Point_By_Distance_Expression cached;
    BOOST_TEST(cache_round_trips(*along, cached));
    BOOST_REQUIRE(cached.cant.size() == 2u);
    BOOST_TEST(cached.cant[1].start == 40);
    BOOST_TEST(cached.cant[1].length == 60);
    BOOST_TEST(std::fabs(cached.cant_turn_at(70) - lean / 2) < 1e-12);
    // A cache whose starts or offsets are no numbers (the second stretch's start, 40; the last
    // double, the last stretch's end offset up, is the block's end) is damaged, as one whose
    // distances are: it is refused, never read as no cant nor as a frame of no numbers.
    const std::vector<uint8_t> whole = cache_bytes(*along);
    const double second_start = 40;
    uint8_t marker[sizeof second_start];
    std::memcpy(marker, &second_start, sizeof marker);
    const auto found = std::search(whole.begin(), whole.end(), std::begin(marker), std::end(marker));
    BOOST_REQUIRE(found != whole.end());
    BOOST_REQUIRE(whole.size() >= sizeof(double));
    for (const std::size_t at :
         {static_cast<std::size_t>(found - whole.begin()), whole.size() - sizeof(double)})
        for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
            std::vector<uint8_t> bytes = whole;
            std::memcpy(bytes.data() + at, &bad, sizeof bad);
            Ifc_Point_By_Distance_Expression broken;
            BOOST_CHECK_THROW(read_cache_bytes(broken, bytes), Reason_Error);
        }
}

// A transition whose parent curve is a cosine spiral turns by its law, (1 - cos pi u) / 2 of the
// change at the share u of its length, and the placements' locations lie off the base curve (across
// 0.02, up 0.05, then up 0.1 at the end point): the offsets go from one to the next by the same law.
// Laws and offsets keep through the cache; a cache written before them reads every stretch as even
// and on the base curve.
BOOST_AUTO_TEST_CASE(cant_laws_and_offsets_of_a_segmented_reference_curve_keep_through_the_cache) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(
        model.load(
            "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
            "#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#1,#4);\n"
            "#6=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#5);\n"
            "#7=IFCCOMPOSITECURVE((#6),.F.);\n#8=IFCGRADIENTCURVE((#6),.F.,#7,$);\n"
            "#9=IFCCARTESIANPOINT((0.,0.02,0.05));\n#10=IFCDIRECTION((0.,0.,1.));\n"
            "#11=IFCDIRECTION((1.,0.,0.));\n#12=IFCAXIS2PLACEMENT3D(#9,#10,#11);\n"
            "#13=IFCCOSINESPIRAL(#3,100.,$);\n"
            "#14=IFCCURVESEGMENT(.CONTINUOUS.,#12,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#13);\n"
            "#15=IFCCARTESIANPOINT((100.,0.,0.1));\n#16=IFCDIRECTION((0.,0.1,0.99498743710662));\n"
            "#17=IFCAXIS2PLACEMENT3D(#15,#16,#11);\n"
            "#18=IFCSEGMENTEDREFERENCECURVE((#14),.F.,#8,#17);\n"
            "#19=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(25.),$,$,$,#18);\n",
            "IFC4X3"),
        0);
    auto* along = model.get<Ifc_Point_By_Distance_Expression>(19);
    BOOST_REQUIRE(along != nullptr);
    BOOST_REQUIRE(along->cant.size() == 1u);
    const double lean = -std::asin(0.1);
    const double quarter = (1 - std::cos(std::acos(-1.0) / 4)) / 2;
    BOOST_TEST(std::fabs(along->cant_turn_at(25) - lean * quarter) < 1e-12);
    BOOST_TEST(std::fabs(along->cant_turn_at(50) - lean / 2) < 1e-12);
    const auto offsets_at = [](const Ifc_Point_By_Distance_Expression& p, double d, double& across,
                               double& up) { cant_offsets_along(p.cant, d, across, up); };
    double across = 0, up = 0;
    offsets_at(*along, 25, across, up);
    BOOST_TEST(std::fabs(across - 0.02 * (1 - quarter)) < 1e-12);
    BOOST_TEST(std::fabs(up - (0.05 + 0.05 * quarter)) < 1e-12);
    Ifc_Point_By_Distance_Expression cached;
    BOOST_TEST(cache_round_trips(*along, cached));
    BOOST_REQUIRE(cached.cant.size() == 1u);
    BOOST_TEST(std::fabs(cached.cant_turn_at(25) - lean * quarter) < 1e-12);
    offsets_at(cached, 25, across, up);
    BOOST_TEST(std::fabs(up - (0.05 + 0.05 * quarter)) < 1e-12);
    // Without the laws and offsets after the stretches (one byte and four doubles a stretch).
    const std::vector<uint8_t> record = cache_bytes(*along);
    // The own block is the record's last: its length prefix the last place whose length ends there.
    std::size_t at = record.size() - 4;
    for (; at > 0; --at) {
        uint32_t length = 0;
        for (std::size_t k = 4; k-- > 0;)
            length = (length << 8) | record[at + k];
        if (at + 4 + length == record.size()) break;
    }
    const std::vector<uint8_t> bytes = without_block_tail(record, at, 33);
    BOOST_REQUIRE(!bytes.empty());
    Ifc_Point_By_Distance_Expression older;
    read_cache_bytes(older, bytes);
    BOOST_REQUIRE(older.cant.size() == 1u);
    BOOST_TEST(std::fabs(older.cant_turn_at(25) - lean / 4) < 1e-12);
    offsets_at(older, 25, across, up);
    BOOST_TEST((across == 0 && up == 0));
}

// A placement's numbers read back from a damaged model cache were taken as read (the cant's alone
// were checked): an offset, a distance, a span or a coordinate of no number put its product
// nowhere, a matrix of NaN in the view. Each is refused with a reason, so that the cache is not
// used and the model is read from its file again.
struct Cached_Number_Row {
    const char* name;
    const char* records;
    const char* schema;
    double marker;        // the value, written once in the record's bytes
    Ifc_Node* (*empty)(); // an entity of #1's class to read the bytes into
};
template <typename T> Ifc_Node* empty_entity() {
    return new T();
}
std::ostream& operator<<(std::ostream& os, const Cached_Number_Row& r) {
    return os << r.name;
}
const Cached_Number_Row cached_number_rows[] = {
    {"point by distance, lateral offset",
     "#1=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),4.25,$,$,$);", "IFC4X3", 4.25,
     empty_entity<Ifc_Point_By_Distance_Expression>},
    {"point by distance, vertical offset",
     "#1=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,4.25,$,$);", "IFC4X3", 4.25,
     empty_entity<Ifc_Point_By_Distance_Expression>},
    {"point by distance, longitudinal offset",
     "#1=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(10.),$,$,4.25,$);", "IFC4X3", 4.25,
     empty_entity<Ifc_Point_By_Distance_Expression>},
    {"point by distance, distance", "#1=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(4.25),$,$,$,$);",
     "IFC4X3", 4.25, empty_entity<Ifc_Point_By_Distance_Expression>},
    {"distance expression, distance", "#1=IFCDISTANCEEXPRESSION(4.25,$,$,$,.T.);", "IFC4X1", 4.25,
     empty_entity<Ifc_Distance_Expression>},
    {"distance expression, lateral offset", "#1=IFCDISTANCEEXPRESSION(10.,4.25,$,$,.T.);", "IFC4X1", 4.25,
     empty_entity<Ifc_Distance_Expression>},
    {"span placement, span", "#1=IFCLINEARSPANPLACEMENT($,$,$,$,$,4.25);", "IFC4X3", 4.25,
     empty_entity<Ifc_Linear_Span_Placement>},
    {"cartesian point, coordinate", "#1=IFCCARTESIANPOINT((1.,4.25,2.));", "IFC4", 4.25,
     empty_entity<Ifc_Cartesian_Point>},
};

BOOST_DATA_TEST_CASE(a_cached_placement_number_that_is_no_number_refuses_the_cache,
                     boost::unit_test::data::make(cached_number_rows), row) {
    Model_Fixture model;
    BOOST_REQUIRE_EQUAL(model.load(std::string(row.records) + "\n", row.schema), 0);
    Ifc_Node* written = model.by_number(1);
    BOOST_REQUIRE(written != nullptr);
    const std::vector<uint8_t> bytes = cache_bytes(*written);
    uint8_t marker[sizeof(double)];
    std::memcpy(marker, &row.marker, sizeof marker);
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(marker), std::end(marker));
    BOOST_REQUIRE(at != bytes.end());
    const auto offset = static_cast<std::size_t>(at - bytes.begin());
    {
        std::unique_ptr<Ifc_Node> whole(row.empty());
        BOOST_CHECK_NO_THROW(read_cache_bytes(*whole, bytes));
    }
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        std::vector<uint8_t> broken = bytes;
        std::memcpy(broken.data() + offset, &bad, sizeof bad);
        std::unique_ptr<Ifc_Node> read(row.empty());
        BOOST_CHECK_THROW(read_cache_bytes(*read, broken), Reason_Error);
    }
}

BOOST_AUTO_TEST_CASE(inclination_and_span_placements_keep_their_attributes_through_the_cache) {
    Degree_Model model;
    BOOST_REQUIRE_EQUAL(
        model.load("#1=IFCDIRECTION((1.,0.,0.));\n#2=IFCLINEARPLACEMENTWITHINCLINATION($,#1);\n"
                   "#3=IFCLINEARSPANPLACEMENT($,$,$,$,$,12.5);\n",
                   "IFC4X3"),
        0);
    auto* inclined = model.get<Ifc_Linear_Placement_With_Inclination>(2);
    auto* span = model.get<Ifc_Linear_Span_Placement>(3);
    BOOST_REQUIRE(inclined != nullptr);
    BOOST_REQUIRE(span != nullptr);
    BOOST_TEST(inclined->inclination == model.by_number(1));
    BOOST_TEST(near(placed_origin(*inclined), 0, 0, 0));
    Ifc_Linear_Placement_With_Inclination cached_inclined;
    BOOST_TEST(cache_round_trips(*inclined, cached_inclined));
    BOOST_TEST(cached_inclined.inclination == model.by_number(1));
    Ifc_Linear_Span_Placement cached_span;
    BOOST_TEST(cache_round_trips(*span, cached_span));
    BOOST_TEST(cached_span.span == 12.5);
}

// The height of a grade rose by the sine of its angle, not its tangent (13 mm low 1 km along a
// grade of 3%), and a circle took the distance along the horizontal for its arc length (6 mm off
// 200 m along a crest of 2,000 m from 4%).
BOOST_DATA_TEST_CASE(vertical_segments_rise_by_their_grade_and_circle,
                     boost::unit_test::data::make(vertical_rows), row) {
    Degree_Model model;
    const double t = std::atan(row.grade);
    const std::string direction =
        "#3=IFCDIRECTION((" + real17(std::cos(t)) + "," + real17(std::sin(t)) + "));\n";
    std::string parent = "#5=IFCCARTESIANPOINT((0.,0.));\n#6=IFCDIRECTION((1.,0.));\n"
                         "#7=IFCVECTOR(#6,1.);\n#8=IFCLINE(#5,#7);\n";
    double start = 0, length = row.length / std::cos(t);
    if (row.radius != 0) {
        parent = "#5=IFCCARTESIANPOINT((0.,0.));\n#6=IFCDIRECTION((1.,0.));\n#7=IFCAXIS2PLACEMENT2D(#5,#6);\n"
                 "#8=IFCCIRCLE(#7," +
                 real17(row.radius) + ");\n";
        // Where the circle's own tangent is the start's, walked clockwise over a crest.
        const double end_angle = std::asin(std::sin(t) + (row.crest ? -1 : 1) * row.length / row.radius);
        start = row.radius * (row.crest ? std::numbers::pi / 2 + t : t - std::numbers::pi / 2);
        length = row.radius * std::fabs(end_angle - t) * (row.crest ? -1 : 1);
    }
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCCARTESIANPOINT((120.,35.));\n" + direction +
                                       "#4=IFCAXIS2PLACEMENT2D(#1,#3);\n" + parent +
                                       "#9=IFCCURVESEGMENT(.CONTINUOUS.,#4,IFCLENGTHMEASURE(" +
                                       real17(start) + "),IFCLENGTHMEASURE(" + real17(length) + "),#8);\n",
                                   "IFC4X3"),
                        0);
    auto* segment = model.get<Ifc_Curve_Segment>(9);
    BOOST_REQUIRE(segment != nullptr);
    for (const double f : {0.0, 0.25, 0.5, 1.0}) {
        const double u = f * row.length;
        BOOST_TEST(std::fabs(segment->vertical_height(120 + u) - reference_height(row, u)) < 2e-4,
                   "at " << u << ": " << segment->vertical_height(120 + u) << " against "
                         << reference_height(row, u));
    }
}

// A railway's transition, of constant sqrt(800 * 120) over 120 m, ends where its Fresnel series puts it
// to a tenth of a millimetre; the plain trapezoidal rule in steps of a hundredth of the constant
// left it a millimetre off.
BOOST_AUTO_TEST_CASE(a_railway_transition_ends_where_its_fresnel_series_puts_it) {
    Degree_Model model;
    const double a = std::sqrt(800.0 * 120.0);
    BOOST_REQUIRE_EQUAL(model.load("#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n"
                                   "#3=IFCAXIS2PLACEMENT2D(#1,#2);\n#4=IFCCLOTHOID(#3," +
                                       real17(a) +
                                       ");\n#8=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),"
                                       "IFCLENGTHMEASURE(120.),#4);\n",
                                   "IFC4X3"),
                        0);
    auto* segment = model.get<Ifc_Curve_Segment>(8);
    BOOST_REQUIRE(segment != nullptr);
    for (const double s : {30.0, 60.0, 120.0}) {
        double x, y;
        fresnel_reference(a, s, x, y);
        OpenGL::Vector3d p;
        BOOST_REQUIRE(segment->point_at_local_distance(s, p));
        BOOST_TEST(near(p, x, y, 0, 1e-4),
                   "at " << s << ": " << p.x << ", " << p.y << " against " << x << ", " << y);
    }
}

// The lateral offset is horizontal and of its full length on a grade: across a ramp of 6% the
// tangent's plan part is cos(atan 0.06) long, and a normal made of it put a point 3 m aside 5 mm short.
BOOST_AUTO_TEST_CASE(a_lateral_offset_on_a_grade_keeps_its_length) {
    Degree_Model model;
    const double t = std::atan(0.06);
    BOOST_REQUIRE_EQUAL(
        model.load(
            "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
            "#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#1,#4);\n"
            "#6=IFCCURVESEGMENT(.CONTINUOUS.,#3,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(100.),#5);\n"
            "#7=IFCCOMPOSITECURVE((#6),.F.);\n#8=IFCCARTESIANPOINT((0.,10.));\n"
            "#9=IFCDIRECTION((" +
                real17(std::cos(t)) + "," + real17(std::sin(t)) +
                "));\n#10=IFCAXIS2PLACEMENT2D(#8,#9);\n"
                "#11=IFCCURVESEGMENT(.CONTINUOUS.,#10,IFCLENGTHMEASURE(0.),IFCLENGTHMEASURE(" +
                real17(100 / std::cos(t)) +
                "),#5);\n#12=IFCGRADIENTCURVE((#11),.F.,#7,$);\n"
                "#20=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(50.),3.,1.,$,#12);\n"
                "#21=IFCAXIS2PLACEMENTLINEAR(#20,$,$);\n#22=IFCLINEARPLACEMENT($,#21,$);\n",
            "IFC4X3"),
        0);
    auto* placement = model.get<Ifc_Linear_Placement_4x3>(22);
    BOOST_REQUIRE(placement != nullptr);
    const OpenGL::Vector3d p = placed_origin(*placement);
    BOOST_TEST(near(p, 50, 3, 10 + 0.06 * 50 + 1, 1e-6), p.x << ", " << p.y << ", " << p.z);
}

// An alignment written with its curve segments' starts and extents as lengths, and again as
// parameter values (a line's its length, a circle's its angle, in a file whose plane-angle unit is
// the radian): a straight of 100 m, a left arc of 200 m radius for 100 m (0.5) and a straight; in
// height a grade of 2 % for 100 m along the horizontal (its length along its slope), a crest of
// 2,000 m radius for 100 m of its arc (-0.05, a crest runs clockwise) and a grade of 2 % again from
// 14 m.
// Placements along it lie at the same points, at the same heights. The crest's extent as a
// parameter was read as 0.05 m of the horizontal: its heights came from the grade after it, up
// to 2 m high.
namespace {

std::string alignment_by(bool parameters) {
    const auto measure = [parameters](double length, double parameter) {
        return parameters ? "IFCPARAMETERVALUE(" + real17(parameter) + ")"
                          : "IFCLENGTHMEASURE(" + real17(length) + ")";
    };
    const double t = std::atan(0.02);
    const std::string grade = "(" + real17(std::cos(t)) + "," + real17(std::sin(t)) + ")";
    std::string records =
        "#1=IFCCARTESIANPOINT((0.,0.));\n#2=IFCDIRECTION((1.,0.));\n#3=IFCAXIS2PLACEMENT2D(#1,#2);\n"
        "#4=IFCVECTOR(#2,1.);\n#5=IFCLINE(#1,#4);\n#6=IFCCIRCLE(#3,200.);\n#7=IFCCIRCLE(#3,2000.);\n"
        "#10=IFCCURVESEGMENT(.CONTINUOUS.,#3," +
        measure(0, 0) + "," + measure(100, 100) +
        ",#5);\n"
        "#11=IFCCARTESIANPOINT((100.,0.));\n#12=IFCAXIS2PLACEMENT2D(#11,#2);\n"
        "#13=IFCCURVESEGMENT(.CONTINUOUS.,#12," +
        measure(0, 0) + "," + measure(100, 0.5) +
        ",#6);\n"
        "#14=IFCCARTESIANPOINT((" +
        real17(100 + 200 * std::sin(0.5)) + "," + real17(200 - 200 * std::cos(0.5)) +
        "));\n#15=IFCDIRECTION((" + real17(std::cos(0.5)) + "," + real17(std::sin(0.5)) +
        "));\n#16=IFCAXIS2PLACEMENT2D(#14,#15);\n"
        "#17=IFCCURVESEGMENT(.CONTINUOUS.,#16," +
        measure(0, 0) + "," + measure(100, 100) +
        ",#5);\n#18=IFCCOMPOSITECURVE((#10,#13,#17),.F.);\n"
        "#20=IFCDIRECTION(" +
        grade +
        ");\n#21=IFCCARTESIANPOINT((0.,10.));\n#22=IFCAXIS2PLACEMENT2D(#21,#20);\n"
        "#23=IFCCURVESEGMENT(.CONTINUOUS.,#22," +
        measure(0, 0) + "," + measure(100 / std::cos(t), 100 / std::cos(t)) +
        ",#5);\n"
        "#24=IFCCARTESIANPOINT((100.,12.));\n#25=IFCAXIS2PLACEMENT2D(#24,#20);\n"
        "#26=IFCCURVESEGMENT(.CONTINUOUS.,#25," +
        measure(0, 0) + "," + measure(-100, -0.05) +
        ",#7);\n"
        "#27=IFCCARTESIANPOINT((200.,14.));\n#28=IFCAXIS2PLACEMENT2D(#27,#20);\n"
        "#29=IFCCURVESEGMENT(.CONTINUOUS.,#28," +
        measure(0, 0) + "," + measure(100 / std::cos(t), 100 / std::cos(t)) +
        ",#5);\n#30=IFCGRADIENTCURVE((#23,#26,#29),.F.,#18,$);\n";
    return records;
}

// Distances along the alignment, each placed by #(100 + 3k + 2).
const double alignment_distances[] = {50, 120, 150, 190, 250};

std::string placements_along() {
    std::string records;
    for (std::size_t k = 0; k < std::size(alignment_distances); ++k) {
        const std::string n = std::to_string(100 + 3 * k);
        const std::string m = std::to_string(101 + 3 * k), l = std::to_string(102 + 3 * k);
        records += "#" + n + "=IFCPOINTBYDISTANCEEXPRESSION(IFCLENGTHMEASURE(" +
                   real17(alignment_distances[k]) + "),$,$,$,#30);\n#" + m + "=IFCAXIS2PLACEMENTLINEAR(#" +
                   n + ",$,$);\n#" + l + "=IFCLINEARPLACEMENT($,#" + m + ",$);\n";
    }
    return records;
}

// The alignment's point at distance d: along the straight, round the arc about (100, 200), along
// the straight after it; its height on the grades and on the crest about a centre 2,000 m to the
// right of its start.
OpenGL::Vector3d alignment_point(double d) {
    OpenGL::Vector3d p(d, 0, 0);
    if (d > 100 && d <= 200) {
        const double a = (d - 100) / 200;
        p = OpenGL::Vector3d(100 + 200 * std::sin(a), 200 - 200 * std::cos(a), 0);
    } else if (d > 200) {
        p = OpenGL::Vector3d(100 + 200 * std::sin(0.5) + (d - 200) * std::cos(0.5),
                             200 - 200 * std::cos(0.5) + (d - 200) * std::sin(0.5), 0);
    }
    const double t = std::atan(0.02);
    if (d <= 100) {
        p.z = 10 + 0.02 * d;
    } else if (d <= 200) {
        const double kx = 100 + 2000 * std::sin(t), ky = 12 - 2000 * std::cos(t);
        p.z = ky + std::sqrt(2000.0 * 2000.0 - (d - kx) * (d - kx));
    } else {
        p.z = 14 + 0.02 * (d - 200);
    }
    return p;
}

} // namespace

BOOST_AUTO_TEST_CASE(an_alignment_by_parameter_values_places_as_by_lengths) {
    for (const bool parameters : {false, true}) {
        struct In_Radians {
            double before = plane_angle_factor;
            In_Radians() { plane_angle_factor = 1; }
            ~In_Radians() { plane_angle_factor = before; }
        } radians;
        Model_Fixture model;
        BOOST_REQUIRE_EQUAL(model.load(alignment_by(parameters) + placements_along(), "IFC4X3"), 0);
        for (std::size_t k = 0; k < std::size(alignment_distances); ++k) {
            const double d = alignment_distances[k];
            auto* placement = model.get<Ifc_Linear_Placement_4x3>(static_cast<uint32_t>(102 + 3 * k));
            BOOST_REQUIRE(placement != nullptr);
            const OpenGL::Vector3d p = placed_origin(*placement);
            const OpenGL::Vector3d e = alignment_point(d);
            BOOST_TEST(near(p, e.x, e.y, e.z, 1e-6), (parameters ? "by parameters" : "by lengths")
                                                         << " at " << d << ": " << p.x << ", " << p.y << ", "
                                                         << p.z << " against " << e.x << ", " << e.y << ", "
                                                         << e.z);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
