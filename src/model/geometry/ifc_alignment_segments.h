// Segments of IFC4X1 and IFC4X2 alignments: the horizontal curve segments (line,
// circular arc, transition) with their positions and point lists, the vertical
// gradient segments with their elevations, and the cant segments, which are kept
// but not evaluated.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/product_area.h"
#include "model/registry/generated/ifc_axis_lateral_inclination.h"
#include "model/core/ifc_curves.h"

#include <cstdint>

class Ifc_Cartesian_Point;

// The point at arc length s of the clothoid with constant a (a * a = R * L; positive
// turns left) whose zero-curvature point is origin with its tangent along +x; x is
// negated when mirrored. The Fresnel integrals use the trapezoid rule with one
// interval per |a| / 100 of arc length, at most max_clothoid_intervals. Returns
// false, leaving out as it was, when a is 0 or s is not finite: the curve has no
// points then.
bool alignment_clothoid_point(double a, bool mirrored, const OpenGL::Vector3d& origin, double s,
                              OpenGL::Vector3d& out);
// A transition's clothoid takes 100 * sqrt(L / R) intervals at its end: a few hundred on a
// railway, 4,096 at a spiral turning 800 radians. A length of 1E6 to a radius of a thousandth
// took a million a point, half a second a segment, from a file of a few kilobytes.
constexpr uint32_t max_clothoid_intervals = 4096;
// The intervals alignment_clothoid_point has taken on the calling thread so far: a layout's walk
// measures its own by the difference.
uint64_t alignment_clothoid_intervals_taken();

// The 16-byte optional number of the model cache: set flag, 7 reserved bytes, the double.
void write_optional_number_record(KvBuff& block, const Optional_Number& number);
// Leaves the number as it is when fewer than 16 bytes remain.
void read_optional_number_record(KvBuff& block, Optional_Number& number);
// Set from a real argument; unset otherwise.
Optional_Number optional_number_of(const Step_Entity& record, uint32_t i);
// Always set; 0 when the argument holds no real.
Optional_Number set_number_of(const Step_Entity& record, uint32_t i);
// A segment's length from a real argument that no writer may make negative (the horizontal
// lengths of the layouts' segments, the lengths of their 2D curve geometry): one written below 0
// is read as its size, and the record is named with the attribute and what it wrote in the load's
// parts left out (note_item_part_left_out). 0 when the argument holds no real.
double segment_length_of(const Step_Entity& record, uint32_t i, const char* attribute);

class Ifc_Alignment2D_Segment : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Alignment2D_Segment() = default;
    explicit Ifc_Alignment2D_Segment(const Step_Entity& record);

    bool has_line_geometry() const override { return false; }
    void draw_lines(const OpenGL::Matrix&) override {}
    bool extend_line_bounds(const OpenGL::Matrix&, OpenGL::Vector3d&, OpenGL::Vector3d&) override {
        return false;
    }
    void build_mesh() override {}

    virtual int point_count() const { return static_cast<int>(points.count()); }
    // Entry i; the origin for an index outside the list.
    virtual OpenGL::Vector3d point(int i) const;
    virtual OpenGL::Vector3d segment_frame(double distance);

    uint8_t tangential_continuity = 0;
    Pooled_Text start_tag = nullptr;
    Pooled_Text end_tag = nullptr;
    Dptr_vct<OpenGL::Vector3d> points;
};

class Ifc_Curve_Segment2D;

class Ifc_Alignment2D_Horizontal_Segment : public Ifc_Alignment2D_Segment {
public:
    Ifc_Alignment2D_Horizontal_Segment() = default;
    explicit Ifc_Alignment2D_Horizontal_Segment(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Curve_Segment2D* curve_geometry = nullptr;
};

class Ifc_Alignment2D_Vertical_Segment : public Ifc_Alignment2D_Segment {
public:
    Ifc_Alignment2D_Vertical_Segment() = default;
    explicit Ifc_Alignment2D_Vertical_Segment(const Step_Entity& record);

    // The elevation at a distance along the alignment; false for kinds without a
    // formula (and for points outside a vertical arc's circle).
    virtual bool elevation_at(double distance_along, double& z) const;
    // The step the station walk takes inside the segment; DBL_MAX for kinds without one.
    virtual double step_length() const { return DBL_MAX; }
    // elevation_at, 0 when there is none.
    double height_at(double distance_along) const;
    double end_distance_along() const { return start_distance_along + horizontal_length; }

    double start_distance_along = 0;
    double horizontal_length = 0;
    double start_height = 0;
    double start_gradient = 0;
};

class Ifc_Alignment2D_Ver_Seg_Line : public Ifc_Alignment2D_Vertical_Segment {
public:
    Ifc_Alignment2D_Ver_Seg_Line() = default;
    explicit Ifc_Alignment2D_Ver_Seg_Line(const Step_Entity& record)
        : Ifc_Alignment2D_Vertical_Segment(record) {}

    bool elevation_at(double distance_along, double& z) const override;
    double step_length() const override { return horizontal_length; }
};

class Ifc_Alignment2D_Ver_Seg_Circular_Arc : public Ifc_Alignment2D_Vertical_Segment {
public:
    Ifc_Alignment2D_Ver_Seg_Circular_Arc() = default;
    explicit Ifc_Alignment2D_Ver_Seg_Circular_Arc(const Step_Entity& record);

    bool elevation_at(double distance_along, double& z) const override;
    double step_length() const override { return horizontal_length / 16; }

    double radius = 0;
    uint8_t is_convex = 0;
};

class Ifc_Alignment2D_Ver_Seg_Parabolic_Arc : public Ifc_Alignment2D_Vertical_Segment {
public:
    Ifc_Alignment2D_Ver_Seg_Parabolic_Arc() = default;
    explicit Ifc_Alignment2D_Ver_Seg_Parabolic_Arc(const Step_Entity& record);

    bool elevation_at(double distance_along, double& z) const override;
    double step_length() const override { return horizontal_length / 16; }
    // The profile in tenths of the horizontal length; a segment of no (or negative)
    // length gives its start point only.
    void build_mesh() override;
    OpenGL::Vector3d segment_frame(double distance) override;

    double parabola_constant = 0;
    uint8_t is_convex = 0;
};

class Ifc_Alignment2D_Ver_Seg_Transition : public Ifc_Alignment2D_Vertical_Segment {
public:
    Ifc_Alignment2D_Ver_Seg_Transition() = default;
    explicit Ifc_Alignment2D_Ver_Seg_Transition(const Step_Entity& record);

    void build_geometry() override {}

    Optional_Number start_radius;
    Optional_Number end_radius;
    uint8_t is_start_convex = 0;
    uint8_t is_end_convex = 0;
    int16_t transition_type = -1;
};

// IfcAlignment2DCantSegment and IfcAlignment2DCantSegLine.
class Ifc_Alignment2D_Cant_Segment : public Ifc_Alignment2D_Segment {
public:
    Ifc_Alignment2D_Cant_Segment() = default;
    explicit Ifc_Alignment2D_Cant_Segment(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    double start_distance_along = 0;
    double horizontal_length = 0;
    double start_cant_left = 0;
    Optional_Number end_cant_left;
    double start_cant_right = 0;
    Optional_Number end_cant_right;
};

class Ifc_Alignment2D_Cant_Seg_Transition : public Ifc_Alignment2D_Cant_Segment {
public:
    Ifc_Alignment2D_Cant_Seg_Transition() = default;
    explicit Ifc_Alignment2D_Cant_Seg_Transition(const Step_Entity& record);

    void build_geometry() override {}

    Optional_Number start_radius;
    Optional_Number end_radius;
    uint8_t is_start_ccw = 0;
    uint8_t is_end_ccw = 0;
    int16_t transition_type = -1;
};

class Ifc_Alignment2D_Cant : public Ifc_Axis_Lateral_Inclination {
public:
    Ifc_Alignment2D_Cant() = default;
    explicit Ifc_Alignment2D_Cant(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void build_geometry() override {}

    Dptr_vct<Ifc_Alignment2D_Cant_Segment*> segments;
    double rail_head_distance = 0;
};

// The curve geometry of a horizontal segment. Its point list is the curve's.
class Ifc_Curve_Segment2D : public Ifc_Bounded_Curve {
public:
    Ifc_Curve_Segment2D() = default;
    explicit Ifc_Curve_Segment2D(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    // The position at a local distance s from the start; false when the kind has none.
    virtual bool position_at(double s, OpenGL::Vector3d& out) const;
    // The step of the station walk inside the segment; DBL_MAX for kinds without one.
    virtual double step_length() const { return DBL_MAX; }

    // The point at distance d interpolated in the point list, the segment starting at d0.
    OpenGL::Vector3d sampled_point_at(double d, double d0) const;
    // The index of the first point-list entry after d; 0 for an empty list.
    int sample_index_after(double d, double d0) const;
    void append_points(Dptr_vct<OpenGL::Vector3d>& list) const;
    // start_direction in radians.
    double start_angle() const;
    OpenGL::Vector3d start() const { return start_position; }

    Ifc_Cartesian_Point* start_point = nullptr;
    double start_direction = 0;
    double segment_length = 0;

protected:
    OpenGL::Vector3d start_position{0, 0, 0};
};

class Ifc_Line_Segment2D : public Ifc_Curve_Segment2D {
public:
    Ifc_Line_Segment2D() = default;
    explicit Ifc_Line_Segment2D(const Step_Entity& record) : Ifc_Curve_Segment2D(record) {}

    bool position_at(double s, OpenGL::Vector3d& out) const override;
    double step_length() const override { return segment_length; }
    void build_mesh() override;
};

class Ifc_Circular_Arc_Segment2D : public Ifc_Curve_Segment2D {
public:
    Ifc_Circular_Arc_Segment2D() = default;
    explicit Ifc_Circular_Arc_Segment2D(const Step_Entity& record);

    // False for a radius of 0, which has no centre.
    bool position_at(double s, OpenGL::Vector3d& out) const override;
    double step_length() const override { return segment_length / 8; }
    void build_mesh() override;

    double radius = 0;
    uint8_t is_ccw = 0;
};

class Ifc_Transition_Curve_Segment2D : public Ifc_Curve_Segment2D {
public:
    Ifc_Transition_Curve_Segment2D() = default;
    explicit Ifc_Transition_Curve_Segment2D(const Step_Entity& record);

    // Every transition type is evaluated as a clothoid, turning by the sense of
    // its flags; false when the radii and length give a clothoid constant of 0.
    bool position_at(double s, OpenGL::Vector3d& out) const override;
    double step_length() const override { return segment_length / 10; }
    // Points only for CLOTHOIDCURVE.
    void build_mesh() override;
    // Rotates about the start point by the start direction minus b.
    void rotate_about_start(OpenGL::Vector3d& p, double b) const;
    // The radius with the sign of its turning sense (positive turns left); 0 for a
    // straight end.
    static double signed_radius(double radius, uint8_t ccw);
    static constexpr double straight_radius = 1e12;

    double start_radius = 0;
    double end_radius = 0;
    uint8_t is_start_ccw = 0;
    uint8_t is_end_ccw = 0;
    int16_t transition_type = -1;
};

// Number of points of a full circle for arc point lists: the circle_segments of
// the default element (37 without settings), at least 1.
int arc_segment_count();
