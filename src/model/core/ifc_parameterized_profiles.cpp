/*
 * Turns parameterized cross-sections (rectangles, trapezium, I, L, U, C, Z and T shapes) into
 * closed point outlines. A constructor reads the dimensions from the record by parameter index;
 * make_outline later passes begin_outline, which prepares the position matrix and refuses a second
 * build, and then writes the points through a ProfileBuilder. These points are centred on the
 * profile's own origin until apply_position moves them in place. get_parameters separately reports
 * the dimensions by name, base class first. Outlines stay in file units; the rectangle's length
 * and height getters apply the length scale.
 */
#include "model/core/ifc_parameterized_profiles.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/core/ifc_model_globals.h"
#include "model/core/ifc_placements.h"
#include "model/core/profile_builder.h"

#include "step/generated/ifc_value_types.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <cmath>

namespace {

// A number that is present ("$" and "*" are absent), as its absolute value.
Optional_Number optional_abs(const Step_Entity& record, uint32_t i) {
    // Returned as it is for a missing parameter or one that is neither a real nor an integer, so
    // callers must test set before using value.
    Optional_Number number;
    const Step_Param* p = step_param_at(record.params, i);
    if (p == nullptr) return number;
    const Payload_Form form = payload_form(p->tag);
    if (form != Payload_Form::real && form != Payload_Form::int32) return number;
    number.set = 1;
    number.value = record.get_abs_real(i);
    return number;
}

// Takes the presence test from optional_abs and then reads the number again with its sign, for
// slopes that may lean either way.
Optional_Number optional_signed(const Step_Entity& record, uint32_t i) {
    Optional_Number number = optional_abs(record, i);
    if (number.set) number.value = record.get_real(i);
    return number;
}

// For outlines, where an absent radius means a square corner.
double value_or_zero(const Optional_Number& number) {
    return number.set ? number.value : 0;
}

Ifc_Value length_value(double value, uint8_t value_type = IfcPositiveLengthMeasure) {
    Ifc_Value v = Ifc_Value::from_number(value, value_type);
    // Set after from_number so that the value is marked as a length whatever kind that call gave
    // it.
    v.kind = param_length_measure;
    return v;
}

// An absent number adds no entry, so a reader of the map can tell it from a given 0.
void add_optional(Ifc_Parameter_Map& map, const char* name, const Optional_Number& number) {
    if (number.set) map[name] = length_value(number.value);
}

void add_optional_real(Ifc_Parameter_Map& map, const char* name, const Optional_Number& number) {
    if (number.set) map[name] = Ifc_Value::from_number(number.value, IfcReal);
}

// The rounded rectangle X by Y with corner radius r, from (-X/2 + r, -Y/2).
void write_rounded_rectangle(ProfileBuilder& b, double x, double y, double r) {
    // For 100 by 60 with r = 5 the bottom edge runs from (-45, -30) to (45, -30) and the first arc
    // ends at (50, -25). The arc numbers count quadrants from 0 at the upper right,
    // counter-clockwise: 3 is lower right, 1 upper left, 2 lower left. append_fillet_arc counts
    // from 1 instead.
    b.to(-x / 2 + r, -y / 2);
    b.to(x / 2 - r, -y / 2);
    b.arc_ccw(r, 3);
    b.to(x / 2, y / 2 - r);
    b.arc_ccw(r, 0);
    b.to(-x / 2 + r, y / 2);
    b.arc_ccw(r, 1);
    b.to(-x / 2, -y / 2 + r);
    // This arc ends on the first point of the outline, and unlike the three before it is given
    // false.
    b.arc_ccw(r, 2, false);
}

} // namespace

// ---------------------------------------------------------------- base

Ifc_Parameterized_Profile_Def::Ifc_Parameterized_Profile_Def(const Step_Entity& record)
    : Ifc_Profile_Def(record) {
    // Parameters 0 and 1 belong to the profile base class, so the shapes below read their own from
    // 3 on.
    Position = referenced_as<Ifc_Axis2_Placement2D>(record, 2);
}

void Ifc_Parameterized_Profile_Def::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // Tested here as well as in the root, so that a profile reached a second time does not send
    // Position through renumbering again.
    if (visited) return;
    renumber_entity(Position, target, source);
    Ifc_Profile_Def::renumber(target, source);
}

void Ifc_Parameterized_Profile_Def::make_outline() {
    // The matrix is made once; a later change of Position has no effect while it exists.
    if (position_matrix != nullptr) return;
    auto m = std::make_unique<OpenGL::Matrix>();
    if (Position != nullptr) Position->apply_to_matrix(*m);
    // Stored when finished, so an exception from apply_to_matrix leaves the member null and the
    // next call tries again.
    position_matrix = std::move(m);
}

bool Ifc_Parameterized_Profile_Def::begin_outline() {
    // An outline with points is taken as done, which lets make_outline be called repeatedly. A
    // rebuild with other dimensions needs the outline emptied first.
    if (!outline.empty()) return false;
    // The qualified name avoids the virtual call: that would enter the shape's own make_outline,
    // which calls begin_outline again with the outline still empty, without end.
    Ifc_Parameterized_Profile_Def::make_outline();
    return true;
}

int Ifc_Parameterized_Profile_Def::outer_point_count() {
    // One more than is stored, because the closing point counts too. A rectangle stores 4 and
    // answers 5.
    return outline.empty() ? 0 : static_cast<int>(outline.count()) + 1;
}

OpenGL::Vector3d Ifc_Parameterized_Profile_Def::outer_point(int index) {
    if (outline.empty() || index < 0) return OpenGL::Vector3d(0, 0, 0);
    // The remainder brings the closing index back to the start: with 4 points, index 4 gives point
    // 0. The test for an empty outline above also keeps this from dividing by zero.
    return outline[static_cast<uint32_t>(index) % outline.count()];
}

void Ifc_Parameterized_Profile_Def::apply_position() {
    if (position_matrix == nullptr) return;
    // Points are changed in place and nothing records that it was done, so a second call would
    // move them again. Call it once for each built outline, after make_outline.
    for (OpenGL::Vector3d& p : outline)
        position_matrix->transform_point(p);
}

void Ifc_Parameterized_Profile_Def::add_dimension(Ifc_Parameter_Map& map, const char* name, double value) {
    map[name] = length_value(value);
}

// For numbers reported as plain reals, without the length kind that add_dimension sets.
void Ifc_Parameterized_Profile_Def::add_real(Ifc_Parameter_Map& map, const char* name, double value) {
    map[name] = Ifc_Value::from_number(value, IfcReal);
}

// ---------------------------------------------------------------- rectangles

Ifc_Rectangle_Profile_Def::Ifc_Rectangle_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    // Absolute values: a negative dimension in the file would otherwise swap left and right or top
    // and bottom and turn the outline clockwise.
    XDim = record.get_abs_real(3);
    YDim = record.get_abs_real(4);
}

void Ifc_Rectangle_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    // Four corners in a block of their size: grown point by point the outline was taken three
    // times and moved again to its size by the builder (a roof grid's 5,000 members: a fifth
    // of their extrusions' meshing on the build's workers).
    if (outline.capacity() == 0) outline.grow(4);
    ProfileBuilder b(*this);
    // Counter-clockwise from the lower left: 4 by 2 gives (-2, -1), (2, -1), (2, 1), (-2, 1).
    b.to(-XDim / 2, -YDim / 2);
    b.to(XDim / 2, -YDim / 2);
    b.to(XDim / 2, YDim / 2);
    b.to(-XDim / 2, YDim / 2);
}

void Ifc_Rectangle_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "XDim", XDim);
    add_dimension(map, "YDim", YDim);
}

// The scale in force at the call is used, so the result can change between calls while XDim does
// not.
double Ifc_Rectangle_Profile_Def::get_length() const {
    return XDim * current_length_scale;
}
double Ifc_Rectangle_Profile_Def::get_height() const {
    return YDim * current_length_scale;
}

Ifc_Rounded_Rectangle_Profile_Def::Ifc_Rounded_Rectangle_Profile_Def(const Step_Entity& record)
    : Ifc_Rectangle_Profile_Def(record) {
    RoundingRadius = record.get_abs_real(5);
}

void Ifc_Rounded_Rectangle_Profile_Def::make_outline() {
    // Starts from begin_outline and not from the rectangle's make_outline, whose four corners
    // would fill the outline.
    if (!begin_outline()) return;
    ProfileBuilder b(*this);
    write_rounded_rectangle(b, XDim, YDim, RoundingRadius);
}

void Ifc_Rounded_Rectangle_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Rectangle_Profile_Def::get_parameters(map);
    add_real(map, "RoundingRadius", RoundingRadius);
}

Ifc_Rectangle_Hollow_Profile_Def::Ifc_Rectangle_Hollow_Profile_Def(const Step_Entity& record)
    : Ifc_Rectangle_Profile_Def(record) {
    WallThickness = record.get_abs_real(5);
    InnerFilletRadius = record.get_abs_real(6);
    OuterFilletRadius = record.get_abs_real(7);
}

void Ifc_Rectangle_Hollow_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    // The builder gets both lists: points go to the outline until switch_to_second, then to
    // inner_outline.
    ProfileBuilder b(*this, &inner_outline);
    write_rounded_rectangle(b, XDim, YDim, OuterFilletRadius);
    b.switch_to_second();
    // The wall is taken off on both sides: 100 by 60 with a wall of 5 leaves a hole of 90 by 50.
    // The hole is written in the same turning direction as the outer loop.
    write_rounded_rectangle(b, XDim - 2 * WallThickness, YDim - 2 * WallThickness, InnerFilletRadius);
}

void Ifc_Rectangle_Hollow_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Rectangle_Profile_Def::get_parameters(map);
    add_dimension(map, "WallThickness", WallThickness);
    add_real(map, "InnerFilletRadius", InnerFilletRadius);
    add_real(map, "OuterFilletRadius", OuterFilletRadius);
}

// There is one hole, so its index is ignored. Unlike outer_point_count, this is the stored count
// without an extra closing point.
int Ifc_Rectangle_Hollow_Profile_Def::inner_point_count(int) {
    return static_cast<int>(inner_outline.count());
}

OpenGL::Vector3d Ifc_Rectangle_Hollow_Profile_Def::inner_point(int, int index) {
    // No wrap-around here: an index past the end gives the origin, where outer_point would start
    // again from the first point.
    if (index < 0 || static_cast<uint32_t>(index) >= inner_outline.count()) return OpenGL::Vector3d(0, 0, 0);
    return inner_outline[static_cast<uint32_t>(index)];
}

void Ifc_Rectangle_Hollow_Profile_Def::apply_position() {
    // The base call moves the outer loop; the hole needs the same matrix or it would stay at the
    // origin while the section moves away.
    Ifc_Rectangle_Profile_Def::apply_position();
    if (position_matrix == nullptr) return;
    for (OpenGL::Vector3d& p : inner_outline)
        position_matrix->transform_point(p);
}

Ifc_Trapezium_Profile_Def::Ifc_Trapezium_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    BottomXDim = record.get_abs_real(3);
    TopXDim = record.get_abs_real(4);
    YDim = record.get_abs_real(5);
    // Read with its sign, as the top edge may begin to the left of the bottom one.
    TopXOffset = record.get_real(6);
}

void Ifc_Trapezium_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    ProfileBuilder b(*this);
    b.to(-BottomXDim / 2, -YDim / 2);
    b.to(BottomXDim / 2, -YDim / 2);
    // The offset runs from the left end of the bottom edge to the left end of the top one. With a
    // bottom of 100, a top of 60 and an offset of 20, the top edge goes from 30 back to -30. The
    // origin is halfway along the bottom edge, so an uneven offset leaves the shape off centre.
    b.to(-BottomXDim / 2 + TopXOffset + TopXDim, YDim / 2);
    b.to(-BottomXDim / 2 + TopXOffset, YDim / 2);
}

void Ifc_Trapezium_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "BottomXDim", BottomXDim);
    add_dimension(map, "TopXDim", TopXDim);
    add_dimension(map, "YDim", YDim);
    // Reported as IfcLengthMeasure instead of the default positive measure, since it can be
    // negative or 0.
    map["TopXOffset"] = length_value(TopXOffset, IfcLengthMeasure);
}

// ---------------------------------------------------------------- I shapes

Ifc_IShape_Profile_Def_3::Ifc_IShape_Profile_Def_3(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    OverallWidth = record.get_abs_real(3);
    OverallDepth = record.get_abs_real(4);
    WebThickness = record.get_abs_real(5);
    FlangeThickness = record.get_abs_real(6);
    FilletRadius = optional_abs(record, 7);
}

void Ifc_IShape_Profile_Def_3::build_i_outline(double wt, double tft, double rt) {
    const double w = OverallWidth;
    const double d = OverallDepth;
    const double tw = WebThickness;
    const double tf = FlangeThickness;
    const double r = value_or_zero(FilletRadius);
    ProfileBuilder b(*this);
    b.to(-w / 2, -d / 2);
    b.move(w, 0);
    b.move(0, tf);
    // Runs in along the top of the lower flange to where the fillet starts. With w = 200, tw = 10
    // and r = 15 the step is 95 - 15 = 80, from x = 100 to x = 20, which is tw / 2 + r.
    b.move(-((w - tw) / 2 - r), 0);
    // Inside corners are traced clockwise although the outline runs counter-clockwise, because
    // they curve into the material's side. This one ends on the web at x = tw / 2.
    b.arc_cw(r, 2);
    // From here the upper flange's measures apply, so the web stops rt below its underside.
    b.to(tw / 2, d / 2 - tft - rt);
    b.arc_cw(rt, 1);
    b.to(wt / 2, d / 2 - tft);
    b.to(wt / 2, d / 2);
    b.to(-wt / 2, d / 2);
    b.to(-wt / 2, d / 2 - tft);
    b.to(-tw / 2 - rt, d / 2 - tft);
    b.arc_cw(rt, 0);
    b.to(-tw / 2, -d / 2 + tf + r);
    b.arc_cw(r, 3);
    b.to(-w / 2, -d / 2 + tf);
}

void Ifc_IShape_Profile_Def_3::make_outline() {
    if (!begin_outline()) return;
    // The symmetric shape passes the lower flange's own measures for the upper one.
    build_i_outline(OverallWidth, FlangeThickness, value_or_zero(FilletRadius));
}

void Ifc_IShape_Profile_Def_3::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "OverallWidth", OverallWidth);
    add_dimension(map, "OverallDepth", OverallDepth);
    add_dimension(map, "WebThickness", WebThickness);
    add_dimension(map, "FlangeThickness", FlangeThickness);
    add_optional_real(map, "FilletRadius", FilletRadius);
}

Ifc_Asymmetric_IShape_Profile_Def_3::Ifc_Asymmetric_IShape_Profile_Def_3(const Step_Entity& record)
    : Ifc_IShape_Profile_Def_3(record) {
    // Parameters 3 to 7 are read by the base and describe the lower flange here.
    TopFlangeWidth = record.get_abs_real(8);
    TopFlangeThickness = record.get_abs_real(9);
    TopFlangeFilletRadius = record.get_abs_real(10);
}

void Ifc_Asymmetric_IShape_Profile_Def_3::make_outline() {
    // The base make_outline is not used: it would draw equal flanges, and the filled outline would
    // then block this one.
    if (!begin_outline()) return;
    build_i_outline(TopFlangeWidth, TopFlangeThickness, TopFlangeFilletRadius);
}

void Ifc_Asymmetric_IShape_Profile_Def_3::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_IShape_Profile_Def_3::get_parameters(map);
    add_dimension(map, "TopFlangeWidth", TopFlangeWidth);
    add_dimension(map, "TopFlangeThickness", TopFlangeThickness);
    add_real(map, "TopFlangeFilletRadius", TopFlangeFilletRadius);
}

// ---------------------------------------------------------------- L, U, C, Z, T

Ifc_LShape_Profile_Def::Ifc_LShape_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    Depth = record.get_abs_real(3);
    // Optional, and kept as absent instead of being replaced by Depth, so that get_parameters can
    // leave it out.
    Width = optional_abs(record, 4);
    Thickness = record.get_abs_real(5);
    FilletRadius = optional_abs(record, 6);
    EdgeRadius = optional_abs(record, 7);
    LegSlope = optional_abs(record, 8);
}

void Ifc_LShape_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    const double d = Depth;
    // Without a Width the legs are equal: a Depth of 80 alone gives an 80 by 80 angle.
    const double w = Width.set ? Width.value : Depth;
    const double t = Thickness;
    const double r = value_or_zero(FilletRadius);
    const double re = value_or_zero(EdgeRadius);
    ProfileBuilder b(*this);
    b.to(-w / 2, -d / 2);
    b.to(w / 2, -d / 2);
    // With d = 80, w = 60, t = 8, r = 6 and re = 4 this is (30, -36). The edge arc ends at (26,
    // -32), the inside fillet goes from (-16, -32) to (-22, -26), and the upper leg's arc from
    // (-22, 36) to (-26, 40).
    b.to(w / 2, -d / 2 + t - re);
    b.arc_ccw(re, 0);
    b.to(-w / 2 + t + r, -d / 2 + t);
    b.arc_cw(r, 2);
    b.to(-w / 2 + t, d / 2 - re);
    b.arc_ccw(re, 0);
    b.to(-w / 2, d / 2);
}

void Ifc_LShape_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "Depth", Depth);
    add_optional(map, "Width", Width);
    add_dimension(map, "Thickness", Thickness);
    add_optional(map, "FilletRadius", FilletRadius);
    add_optional(map, "EdgeRadius", EdgeRadius);
    add_optional_real(map, "LegSlope", LegSlope);
}

Ifc_UShape_Profile_Def::Ifc_UShape_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    Depth = record.get_abs_real(3);
    FlangeWidth = record.get_abs_real(4);
    WebThickness = record.get_abs_real(5);
    FlangeThickness = record.get_abs_real(6);
    FilletRadius = optional_abs(record, 7);
    EdgeRadius = optional_abs(record, 8);
    // The slope keeps its sign, while the lengths above are made positive.
    FlangeSlope = optional_signed(record, 9);
}

void Ifc_UShape_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    const double d = Depth;
    const double bw = FlangeWidth;
    const double tw = WebThickness;
    const double tf = FlangeThickness;
    const double r = value_or_zero(FilletRadius);
    const double re = value_or_zero(EdgeRadius);
    ProfileBuilder b(*this);
    // The web is on the left and the flanges open to the right. The origin is the middle of the
    // FlangeWidth by Depth box, not of the web.
    b.to(-bw / 2, -d / 2);
    b.to(bw / 2, -d / 2);
    b.to(bw / 2, -d / 2 + tf - re);
    b.arc_ccw(re, 0);
    b.to(-bw / 2 + tw + r, -d / 2 + tf);
    b.arc_cw(r, 2);
    // The second inside fillet mirrors the first: the web face stops r below the upper flange, and
    // the arc ends at x = -bw / 2 + tw + r.
    b.to(-bw / 2 + tw, d / 2 - tf - r);
    b.arc_cw(r, 1);
    // The upper flange's edge arc curves outwards, so it is counter-clockwise again. It starts re
    // before the tip and ends on the tip's vertical face.
    b.to(bw / 2 - re, d / 2 - tf);
    b.arc_ccw(re, 3);
    b.to(bw / 2, d / 2);
    b.to(-bw / 2, d / 2);
}

void Ifc_UShape_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "Depth", Depth);
    add_dimension(map, "FlangeWidth", FlangeWidth);
    add_dimension(map, "WebThickness", WebThickness);
    add_dimension(map, "FlangeThickness", FlangeThickness);
    add_optional(map, "FilletRadius", FilletRadius);
    add_optional(map, "EdgeRadius", EdgeRadius);
    add_optional_real(map, "FlangeSlope", FlangeSlope);
}

Ifc_CShape_Profile_Def::Ifc_CShape_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    Depth = record.get_abs_real(3);
    Width = record.get_abs_real(4);
    WallThickness = record.get_abs_real(5);
    Girth = record.get_abs_real(6);
    InternalFilletRadius = optional_abs(record, 7);
}

void Ifc_CShape_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    const double d = Depth;
    const double bw = Width;
    const double t = WallThickness;
    const double g = Girth;
    const double ri = value_or_zero(InternalFilletRadius);
    // Inner and outer bend share a centre, which keeps the wall t thick round the corner: ri = 3
    // and t = 2 give 5. Without an inner radius the outer corner is square too, not rounded by t.
    const double ro = ri != 0 ? ri + t : 0;
    ProfileBuilder b(*this);
    // The outside comes first, up to the lower lip; then the inside is followed back round the web
    // to the upper lip, and the outside closes the loop.
    b.to(-bw / 2, -d / 2 + ro);
    b.arc_ccw(ro, 2);
    b.to(bw / 2 - ro, -d / 2);
    b.arc_ccw(ro, 3);
    // Girth is measured from the outer face of the flange, so the lip's free height inside is g -
    // t.
    b.to(bw / 2, -d / 2 + g);
    b.to(bw / 2 - t, -d / 2 + g);
    b.to(bw / 2 - t, -d / 2 + t + ri);
    b.arc_cw(ri, 3);
    b.to(-bw / 2 + t + ri, -d / 2 + t);
    b.arc_cw(ri, 2);
    b.to(-bw / 2 + t, d / 2 - t - ri);
    b.arc_cw(ri, 1);
    b.to(bw / 2 - t - ri, d / 2 - t);
    b.arc_cw(ri, 0);
    b.to(bw / 2 - t, d / 2 - g);
    b.to(bw / 2, d / 2 - g);
    b.to(bw / 2, d / 2 - ro);
    b.arc_ccw(ro, 0);
    b.to(-bw / 2 + ro, d / 2);
    // Ends at (-bw / 2, d / 2 - ro); the straight back of the web is the closing edge to the first
    // point.
    b.arc_ccw(ro, 1);
}

void Ifc_CShape_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "Depth", Depth);
    add_dimension(map, "Width", Width);
    add_dimension(map, "Wall_thickness", WallThickness);
    add_dimension(map, "Girth", Girth);
    add_optional(map, "InternalFilletRadius", InternalFilletRadius);
}

Ifc_ZShape_Profile_Def::Ifc_ZShape_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    Depth = record.get_abs_real(3);
    FlangeWidth = record.get_abs_real(4);
    WebThickness = record.get_abs_real(5);
    FlangeThickness = record.get_abs_real(6);
    FilletRadius = optional_abs(record, 7);
    EdgeRadius = optional_abs(record, 8);
}

void Ifc_ZShape_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    const double d = Depth;
    const double bw = FlangeWidth;
    const double tw = WebThickness;
    const double tf = FlangeThickness;
    const double r = value_or_zero(FilletRadius);
    const double re = value_or_zero(EdgeRadius);
    ProfileBuilder b(*this);
    // The web is centred on the origin, the lower flange goes right and the upper one left. With
    // bw = 60 and tw = 10 the section spans -55 to 55, that is 2 * bw - tw.
    b.to(-tw / 2, -d / 2);
    b.to(-tw / 2 + bw, -d / 2);
    b.to(-tw / 2 + bw, -d / 2 + tf - re);
    b.arc_ccw(re, 0);
    b.to(tw / 2 + r, -d / 2 + tf);
    b.arc_cw(r, 2);
    // The second half is the first turned by 180 degrees about the origin, so a change to one
    // flange needs its opposite in the other.
    b.to(tw / 2, d / 2);
    b.to(tw / 2 - bw, d / 2);
    b.to(tw / 2 - bw, d / 2 - tf + re);
    b.arc_ccw(re, 2);
    b.to(-tw / 2 - r, d / 2 - tf);
    b.arc_cw(r, 0);
}

void Ifc_ZShape_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "Depth", Depth);
    add_dimension(map, "FlangeWidth", FlangeWidth);
    add_dimension(map, "WebThickness", WebThickness);
    add_dimension(map, "FlangeThickness", FlangeThickness);
    add_optional(map, "FilletRadius", FilletRadius);
    add_optional(map, "EdgeRadius", EdgeRadius);
}

Ifc_TShape_Profile_Def::Ifc_TShape_Profile_Def(const Step_Entity& record)
    : Ifc_Parameterized_Profile_Def(record) {
    Depth = record.get_abs_real(3);
    FlangeWidth = record.get_abs_real(4);
    WebThickness = record.get_abs_real(5);
    FlangeThickness = record.get_abs_real(6);
    FilletRadius = optional_abs(record, 7);
    FlangeEdgeRadius = optional_abs(record, 8);
    WebEdgeRadius = optional_abs(record, 9);
    // Both slopes keep their sign; the three radii before them do not.
    WebSlope = optional_signed(record, 10);
    FlangeSlope = optional_signed(record, 11);
}

void Ifc_TShape_Profile_Def::make_outline() {
    if (!begin_outline()) return;
    const double d = Depth;
    const double bw = FlangeWidth;
    const double tw = WebThickness;
    const double tf = FlangeThickness;
    const double r = value_or_zero(FilletRadius);
    const double rf = value_or_zero(FlangeEdgeRadius);
    const double rw = value_or_zero(WebEdgeRadius);
    ProfileBuilder b(*this);
    // Starts at the foot of the web, rw in from its left face, so that the last arc can close the
    // loop there. The flange is at the top, from d / 2 - tf to d / 2.
    b.to(-tw / 2 + rw, -d / 2);
    b.to(tw / 2 - rw, -d / 2);
    b.arc_ccw(rw, 3);
    b.to(tw / 2, d / 2 - tf - r);
    b.arc_cw(r, 1);
    b.to(bw / 2 - rf, d / 2 - tf);
    b.arc_ccw(rf, 3);
    b.to(bw / 2, d / 2);
    b.to(-bw / 2, d / 2);
    // The flange's left tip is gone down to rf above the underside, where its edge arc starts; the
    // right tip was passed the other way.
    b.to(-bw / 2, d / 2 - tf + rf);
    b.arc_ccw(rf, 2);
    b.to(-tw / 2 - r, d / 2 - tf);
    b.arc_cw(r, 0);
    b.to(-tw / 2, -d / 2 + rw);
    // Ends on the first point, hence false as in write_rounded_rectangle.
    b.arc_ccw(rw, 2, false);
}

void Ifc_TShape_Profile_Def::get_parameters(Ifc_Parameter_Map& map) {
    Ifc_Profile_Def::get_parameters(map);
    add_dimension(map, "Depth", Depth);
    add_dimension(map, "FlangeWidth", FlangeWidth);
    add_dimension(map, "WebThickness", WebThickness);
    add_dimension(map, "FlangeThickness", FlangeThickness);
    add_optional(map, "FilletRadius", FilletRadius);
    add_optional(map, "FlangeEdgeRadius", FlangeEdgeRadius);
    add_optional(map, "WebEdgeRadius", WebEdgeRadius);
    add_optional_real(map, "WebSlope", WebSlope);
    add_optional_real(map, "FlangeSlope", FlangeSlope);
}
