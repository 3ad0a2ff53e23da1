// The crane rails and the circle, hollow circle and ellipse profiles.
#include "model/core/ifc_parameterized_profiles.h"

#include "model/core/ifc_model_globals.h"

#include "step/generated/ifc_value_types.h"
#include "step/step_entity.h"

#include <cmath>

namespace {

// Angles, areas and perimeters in this file all use this one value, so the ring points and the
// closed formulas agree on it.
constexpr double pi = 3.141592653589793;

// The angle of point i of a ring of m points whose last point repeats the first.
double ring_angle(int index, int m) {
    // The ring is cut into m - 1 steps, not m, because the last point lies on the first. With m =
    // 37 a step is 10 degrees and index 36 gives 360. A ring of fewer than two points has no step,
    // so the angle is 0 and the division by m - 1 is never reached with m = 1.
    return m < 2 ? 0 : index * 360.0 / (m - 1) * pi / 180;
}

} // namespace

// ---------------------------------------------------------------- crane rails

Ifc_Crane_Rail_FShape_Profile_Def::Ifc_Crane_Rail_FShape_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    // The array order is the order of the record's arguments: OverallHeight is argument 3 and
    // CentreOfGravityInY argument 11. Moving an entry shifts values into the wrong fields, and the
    // loop bound must stay equal to the number of entries.
    double* fields[] = {&OverallHeight, &HeadWidth,  &Radius,     &HeadDepth2,        &HeadDepth3,
                        &WebThickness,  &BaseDepth1, &BaseDepth2, &CentreOfGravityInY};
    for (uint32_t i = 0; i < 9; ++i)
        *fields[i] = record.get_abs_real(3 + i);
}

// The rails write their points directly and move each by the Position themselves.
void Ifc_Crane_Rail_FShape_Profile_Def::make_outline() {
    // When begin_outline returns false nothing is added, so the outline is left as that call
    // leaves it.
    if (!begin_outline()) return;
    const double h = OverallHeight, hw = HeadWidth, hd2 = HeadDepth2, wt = WebThickness, bd2 = BaseDepth2;
    // Twelve corners, counter-clockwise from the lower left, centred on the origin; the first is
    // not repeated at the end. With h = 100, hw = 60, wt = 20, bd2 = 15 and hd2 = 25 the foot
    // fills y from -50 to -35, the web x from -10 to 10 up to y = 25, and the head y from 25 to
    // 50. Foot and head share HeadWidth. The rail is drawn with sharp corners: Radius, HeadDepth3
    // and BaseDepth1 do not shape it.
    const double xy[12][2] = {{-hw / 2, -h / 2},      {hw / 2, -h / 2},        {hw / 2, -h / 2 + bd2},
                              {wt / 2, -h / 2 + bd2}, {wt / 2, h / 2 - hd2},   {hw / 2, h / 2 - hd2},
                              {hw / 2, h / 2},        {-hw / 2, h / 2},        {-hw / 2, h / 2 - hd2},
                              {-wt / 2, h / 2 - hd2}, {-wt / 2, -h / 2 + bd2}, {-hw / 2, -h / 2 + bd2}};
    for (const auto& p : xy)
        outline.add(position_matrix->transformed_point(OpenGL::Vector3d(p[0], p[1], 0)));
}

void Ifc_Crane_Rail_FShape_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "OverallHeight", OverallHeight);
    add_dimension(map, "HeadWidth", HeadWidth);
    add_real(map, "Radius", Radius);
    add_dimension(map, "HeadDepth2", HeadDepth2);
    add_dimension(map, "HeadDepth3", HeadDepth3);
    add_dimension(map, "WebThickness", WebThickness);
    add_dimension(map, "BaseDepth1", BaseDepth1);
    add_real(map, "BaseDepth2", BaseDepth2);
    add_real(map, "CentreOfRravityInY", CentreOfGravityInY);
}

Ifc_Crane_Rail_AShape_Profile_Def::Ifc_Crane_Rail_AShape_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    // Eleven fields for arguments 3 to 13. The order differs from the F shape: here the base width
    // and Radius come before HeadWidth.
    double* fields[] = {&OverallHeight, &BaseWidth2, &Radius,     &HeadWidth,  &HeadDepth2, &HeadDepth3,
                        &WebThickness,  &BaseWidth4, &BaseDepth1, &BaseDepth2, &BaseDepth3};
    for (uint32_t i = 0; i < 11; ++i)
        *fields[i] = record.get_abs_real(3 + i);
}

void Ifc_Crane_Rail_AShape_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    const double h = OverallHeight, bw2 = BaseWidth2, hw = HeadWidth, hd2 = HeadDepth2, wt = WebThickness,
                 bd1 = BaseDepth1;
    // The same twelve-corner walk as the F shape, but the foot has its own width, BaseWidth2, and
    // its height is BaseDepth1. With bw2 = 200 and hw = 100 the foot reaches x = -100 to 100 and
    // the head -50 to 50.
    const double xy[12][2] = {{-bw2 / 2, -h / 2},     {bw2 / 2, -h / 2},       {bw2 / 2, -h / 2 + bd1},
                              {wt / 2, -h / 2 + bd1}, {wt / 2, h / 2 - hd2},   {hw / 2, h / 2 - hd2},
                              {hw / 2, h / 2},        {-hw / 2, h / 2},        {-hw / 2, h / 2 - hd2},
                              {-wt / 2, h / 2 - hd2}, {-wt / 2, -h / 2 + bd1}, {-bw2 / 2, -h / 2 + bd1}};
    for (const auto& p : xy)
        outline.add(position_matrix->transformed_point(OpenGL::Vector3d(p[0], p[1], 0)));
}

void Ifc_Crane_Rail_AShape_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "OverallHeight", OverallHeight);
    add_dimension(map, "BaseWidth2", BaseWidth2);
    add_real(map, "Radius", Radius);
    add_dimension(map, "HeadWidth", HeadWidth);
    add_dimension(map, "HeadDepth2", HeadDepth2);
    add_dimension(map, "HeadDepth3", HeadDepth3);
    add_dimension(map, "WebThickness", WebThickness);
    add_real(map, "BaseWidth4", BaseWidth4);
    add_real(map, "BaseDepth1", BaseDepth1);
    add_real(map, "BaseDepth2", BaseDepth2);
    add_real(map, "BaseDepth3", BaseDepth3);
}

// ---------------------------------------------------------------- circles and ellipse

Ifc_Circle_Profile_Def::Ifc_Circle_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    Radius = record.get_abs_real(3);
}

void Ifc_Circle_Profile_Def::make_outline() {
    // Unlike the rails, no corners are written here; the class describes its ring through
    // outer_point_count and outer_point.
    Ifc_Parameterized_Profile_Def::make_outline();
}

void Ifc_Circle_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_real(map, "Radius", Radius);
}

int Ifc_Circle_Profile_Def::outer_point_count() {
    // The count includes the closing point that repeats the first, and ring_point must divide the
    // circle by the same count or the ring would not close.
    return circle_point_count;
}

OpenGL::Vector3d Ifc_Circle_Profile_Def::ring_point(double radius, int index) {
    const double a = ring_angle(index, circle_point_count);
    OpenGL::Vector3d p(radius * std::cos(a), radius * std::sin(a), 0);
    // The ring is computed around the origin and then moved by the Position; without a matrix it
    // stays centred on the origin.
    if (position_matrix != nullptr) position_matrix->transform_point(p);
    return p;
}

OpenGL::Vector3d Ifc_Circle_Profile_Def::outer_point(int index) {
    return ring_point(Radius, index);
}

double Ifc_Circle_Profile_Def::area() {
    // The exact area of the circle, slightly more than that of the polygon its ring points span.
    return pi * Radius * Radius;
}
double Ifc_Circle_Profile_Def::perimeter() {
    return 2 * pi * Radius;
}

Ifc_Circle_Hollow_Profile_Def::Ifc_Circle_Hollow_Profile_Def(const Step_Entity& record)
    : Ifc_Circle_Profile_Def(record) {
    // The circle's constructor has already taken argument 3 as the outer Radius.
    WallThickness = record.get_abs_real(4);
}

void Ifc_Circle_Hollow_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Circle_Profile_Def::get_parameters(map);
    add_dimension(map, "WallThickness", WallThickness);
}

int Ifc_Circle_Hollow_Profile_Def::inner_point_count(int) {
    // The hole has as many points as the outer ring, so equal indexes lie at the same angle on
    // both. The boundary number is ignored, as there is a single hole.
    return outer_point_count();
}

OpenGL::Vector3d Ifc_Circle_Hollow_Profile_Def::inner_point(int, int index) {
    return ring_point(Radius - WallThickness, index);
}

double Ifc_Circle_Hollow_Profile_Def::area() {
    // The outer circle less the hole, R² - (R - t)², multiplied out. For R = 50 and t = 5 this is
    // 5 * 95 = 475 times pi, the same as 2500 - 2025. The perimeter is inherited from the circle
    // and so counts the outer edge alone.
    return pi * WallThickness * (2 * Radius - WallThickness);
}

Ifc_Ellipse_Profile_Def::Ifc_Ellipse_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    SemiAxis1 = record.get_abs_real(3);
    SemiAxis2 = record.get_abs_real(4);
}

void Ifc_Ellipse_Profile_Def::make_outline() {
    Ifc_Parameterized_Profile_Def::make_outline();
}

void Ifc_Ellipse_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "SemiAxis1", SemiAxis1);
    add_dimension(map, "SemiAxis2", SemiAxis2);
}

int Ifc_Ellipse_Profile_Def::outer_point_count() {
    return circle_point_count;
}

OpenGL::Vector3d Ifc_Ellipse_Profile_Def::outer_point(int index) {
    const double a = ring_angle(index, circle_point_count);
    // The angle is the ellipse's parameter, not the direction of the point: with semi-axes 2 and
    // 1, 45 degrees gives about (1.41, 0.71), which lies at about 27 degrees.
    OpenGL::Vector3d p(SemiAxis1 * std::cos(a), SemiAxis2 * std::sin(a), 0);
    if (position_matrix != nullptr) position_matrix->transform_point(p);
    return p;
}

double Ifc_Ellipse_Profile_Def::area() {
    return pi * SemiAxis1 * SemiAxis2;
}

double Ifc_Ellipse_Profile_Def::perimeter() {
    // An approximation, since an ellipse's perimeter has no elementary closed formula. Equal axes
    // r give pi * (3r - r) = 2 * pi * r, the exact circle; the error grows as the ellipse
    // flattens.
    return pi * (1.5 * (SemiAxis1 + SemiAxis2) - std::sqrt(SemiAxis1 * SemiAxis2));
}
