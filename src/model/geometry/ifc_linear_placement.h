// Linear placements, which place a product at a distance along an alignment:
// one class per schema stage (IFC4X1, IFC4X2, IFC4X3), the distance, orientation
// and point-by-distance expressions they read, the IFC4X3 linear axis placement,
// and the IFC4X3 inclination and span placement variants.
#pragma once

#include "geometry/product_area.h"
#include "model/core/ifc_placements.h"

#include <cstdint>
#include <vector>

class Ifc_Curve;

// A curve measure with its IFC value type (79 IfcParameterValue, 51 IfcLengthMeasure,
// 76 IfcNonNegativeLengthMeasure; 0 for none).
struct Ifc_Measure_Value {
    double value = 0;
    uint8_t value_type = 0;
};
constexpr uint8_t parameter_value_type = 79;
constexpr uint8_t length_measure_type = 51;
constexpr uint8_t non_negative_length_measure_type = 76;

// The measure of argument i; value type 0 when it holds none of the three kinds.
Ifc_Measure_Value measure_value_of(const Step_Entity& record, uint32_t i);

struct Optional_Byte {
    uint8_t set = 0;
    uint8_t value = 0;
};
Optional_Byte optional_boolean_of(const Step_Entity& record, uint32_t i);

// The law of a cant transition: the share u in [0, 1] of its length gives the share f(u) of the
// change in cant. A line or a clothoid changes the cant evenly; the cosine and sine spirals and the
// third-order polynomial (the Bloss transition) and the seventh-order one (the Viennese bend) by
// their curvature laws.
enum class Cant_Shape : uint8_t { linear, cosine, sine, bloss, viennese };
double cant_share(Cant_Shape shape, double u);

class Ifc_Distance_Expression : public Ifc_Point {
public:
    Ifc_Distance_Expression() = default;
    explicit Ifc_Distance_Expression(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Post-multiplies the matrix by the translation the expression gives on the
    // curve; nothing for a curve that is not an IFC4X1 alignment curve.
    void apply_along_curve(OpenGL::Matrix& matrix, Ifc_Node* curve) const;

    double distance_along = 0;
    Optional_Number offset_lateral;
    Optional_Number offset_vertical;
    Optional_Number offset_longitudinal;
    Optional_Byte along_horizontal;
};

class Ifc_Orientation_Expression : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Orientation_Expression() = default;
    explicit Ifc_Orientation_Expression(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Node* leading_item = nullptr;
    Ifc_Direction* lateral_axis = nullptr;
    Ifc_Direction* vertical_axis = nullptr;
};

class Ifc_Point_By_Distance_Expression : public Ifc_Point {
public:
    Ifc_Point_By_Distance_Expression() = default;
    explicit Ifc_Point_By_Distance_Expression(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The frame at the point on the basis curve; nothing without a basis curve.
    void apply_as_origin(OpenGL::Matrix& matrix, const OpenGL::Vector3d* x_direction,
                         const OpenGL::Vector3d& z_axis) const override;
    // The distance along the basis curve, a parameter value turned into a length. A basis curve
    // that is a segmented reference curve is read as the base curve it names.
    double distance_on_curve() const;

    Ifc_Measure_Value distance_along;
    Optional_Number offset_lateral;
    Optional_Number offset_vertical;
    Optional_Number offset_longitudinal;
    Ifc_Curve* basis_curve = nullptr;

    // The cant of a segmented reference curve named as the basis curve, one stretch a curve
    // segment: where it starts along the curve, its length, and the turn of the frame about the
    // tangent at its start and at its end (radians, right-handed about the way ahead: a right
    // rail set above the left one turns by a negative angle). The turn goes from one to the
    // other as the segment's parent curve goes, a line or a clothoid evenly. Empty for any
    // other curve, whose frame is not turned.
    struct Cant_Stretch {
        double start = 0, length = 0, start_turn = 0, end_turn = 0;
        // How the turn goes from the start's to the end's along the stretch, as its parent curve
        // goes: evenly for a line or a clothoid (a linear transition), else the curve's own law.
        Cant_Shape shape = Cant_Shape::linear;
        // Where the stretch's placement lies off the base curve at its start and at its end (the
        // next one's), across the way to the left and up, in the base curve's frame: the reference
        // curve raised where the cant turns the track about its lower rail. They go from the
        // start's to the end's by the same law.
        double start_across = 0, start_up = 0, end_across = 0, end_up = 0;
    };
    std::vector<Cant_Stretch> cant;
    // The turn about the tangent at a distance; 0 without a cant.
    double cant_turn_at(double distance) const;
};

using Cant_Stretches = std::vector<Ifc_Point_By_Distance_Expression::Cant_Stretch>;

// The cant's stretches of an IfcSegmentedReferenceCurve record (Segments, SelfIntersect,
// BaseCurve, EndPoint): each curve segment's turn at its start, and at its end the next one's,
// the end point's after the last (else its own start's). Placements and the solids swept along
// such a curve read it alike.
Cant_Stretches cant_of_reference_curve(const Step_Entity& curve);
// The turn about the tangent at a distance along the stretches; 0 without any.
double cant_turn_along(const Cant_Stretches& cant, double distance);
// Where the reference curve lies off its base curve at a distance: across to the left and up; 0
// and 0 without any stretch.
void cant_offsets_along(const Cant_Stretches& cant, double distance, double& across, double& up);
// The point of the reference curve at a distance: p, on the base curve with the unit tangent t,
// moved by the stretches' offsets there (across level to the left, and up).
OpenGL::Vector3d cant_point(const Cant_Stretches& cant, double distance, const OpenGL::Vector3d& p,
                            const OpenGL::Vector3d& t);
// The curve argument i of a record names. A segmented reference curve (the cant's, which has no
// class of its own) is read as its base curve, the gradient curve, and its cant's stretches go into
// cant; any other curve is itself, with no cant. Null when the argument names no curve.
Ifc_Curve* curve_and_cant_of(const Step_Entity& record, uint32_t i, Cant_Stretches& cant);
// Whether argument i of a record names a segmented reference curve that is one of its own parts: a
// segment placed along it, or its end point, lies on a cycle of references (cut where it closed,
// Ifc_Node::in_reference_cycle). Its base curve is no part of the cycle, but the cant read through
// the cut is not the file's: what is swept along such a curve is refused as along any curve that
// is part of itself.
bool reference_curve_in_cycle(const Step_Entity& record, uint32_t i);
// The frame's axes turned about the unit tangent t by the cant's turn at a distance: columns X and Y
// of a frame whose Z is the tangent. The frame unchanged, to the bit, where there is no turn.
void turn_frame_by_cant(OpenGL::Matrix& frame, const OpenGL::Vector3d& t, const Cant_Stretches& cant,
                        double distance);
// v turned about the unit tangent t by the turn's cosine c and sine s (Rodrigues' formula).
OpenGL::Vector3d turned_about_tangent(const OpenGL::Vector3d& v, const OpenGL::Vector3d& t, double c,
                                      double s);

class Ifc_Axis2_Placement_Linear : public Ifc_Placement {
public:
    Ifc_Axis2_Placement_Linear() = default;
    explicit Ifc_Axis2_Placement_Linear(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Nothing without a location.
    void apply_to_matrix(OpenGL::Matrix& matrix) const override;

    // The location is a point by distance, not a Cartesian point.
    Ifc_Point* location = nullptr;
    Ifc_Direction* axis = nullptr;
    Ifc_Direction* ref_direction = nullptr;
};

class Ifc_Linear_Axis_With_Inclination : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Linear_Axis_With_Inclination() = default;
    explicit Ifc_Linear_Axis_With_Inclination(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Node* directrix = nullptr;
    Ifc_Node* inclinating = nullptr;
};

// The model cache form of every stage: the object placement with its computed
// matrix. Both parts place nothing.
class Ifc_Linear_Placement : public Ifc_Object_Placement {
public:
    Ifc_Linear_Placement() = default;
    explicit Ifc_Linear_Placement(const Step_Entity& record) : Ifc_Object_Placement(record) {}

    void apply_relative_placement(OpenGL::Matrix&) const override {}
    void apply_placement_chain(OpenGL::Matrix&) const override {}
};

// The IFC4X1 stage: the alignment curve, a distance expression and an orientation.
class Ifc_Linear_Placement_4x1 : public Ifc_Linear_Placement {
public:
    Ifc_Linear_Placement_4x1() = default;
    explicit Ifc_Linear_Placement_4x1(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void apply_relative_placement(OpenGL::Matrix& matrix) const override;
    void apply_placement_chain(OpenGL::Matrix& matrix) const override;

    Ifc_Node* measured_along = nullptr;
    Ifc_Distance_Expression* distance = nullptr;
    Ifc_Orientation_Expression* orientation = nullptr;
    Ifc_Node* cartesian_position = nullptr;
};

// The IFC4X2 stage carries the same fields behind its relative-to placement and
// places nothing: its product stays at the origin of the chain.
class Ifc_Linear_Placement_4x2 : public Ifc_Linear_Placement {
public:
    Ifc_Linear_Placement_4x2() = default;
    explicit Ifc_Linear_Placement_4x2(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Node* measured_along = nullptr;
    Ifc_Distance_Expression* distance = nullptr;
    Ifc_Orientation_Expression* orientation = nullptr;
    Ifc_Node* cartesian_position = nullptr;
};

class Ifc_Linear_Placement_4x3 : public Ifc_Linear_Placement {
public:
    Ifc_Linear_Placement_4x3() = default;
    explicit Ifc_Linear_Placement_4x3(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void apply_relative_placement(OpenGL::Matrix& matrix) const override;
    void apply_placement_chain(OpenGL::Matrix& matrix) const override;

    Ifc_Placement* relative_placement = nullptr;
    Ifc_Node* cartesian_position = nullptr;
};

// The two IFC4X3 variants keep their attributes and place nothing of their own.
class Ifc_Linear_Placement_With_Inclination : public Ifc_Linear_Placement {
public:
    Ifc_Linear_Placement_With_Inclination() = default;
    explicit Ifc_Linear_Placement_With_Inclination(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Node* inclination = nullptr;
};

class Ifc_Linear_Span_Placement : public Ifc_Linear_Placement {
public:
    Ifc_Linear_Span_Placement() = default;
    explicit Ifc_Linear_Span_Placement(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    double span = 0;
};
