// Composite curves and their segments: the classic composite-curve segment, the
// IFC4X3 curve segment that cuts and places a stretch of a parent curve, the
// composite curve that joins them, and the geometric set drawn as lines.
#pragma once

#include "core/dptr_vct.h"
#include "core/run_once.h"
#include "model/core/ifc_curves.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Ifc_Placement;
class Ifc_Axis2_Placement2D;
class Ifc_Composite_Curve_Segment;
class Ifc_Curve_Segment;

class Ifc_Segment : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Segment() = default;
    explicit Ifc_Segment(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The parent's range; 0 without a parent.
    virtual double parent_start_parameter();
    virtual double parent_end_parameter();
    // A point of the parent curve placed as the segment places it.
    virtual OpenGL::Vector3d segment_frame(const OpenGL::Vector3d& p) { return p; }
    // The segment as one of its two kinds, else null. The curve walks ask every segment for every
    // point they evaluate, and a dynamic_cast there was a tenth of placing a railway's elements.
    virtual Ifc_Composite_Curve_Segment* as_composite_segment() { return nullptr; }
    virtual Ifc_Curve_Segment* as_curve_segment() { return nullptr; }

    int16_t Transition = -1;
    Ifc_Curve* ParentCurve = nullptr;
};

class Ifc_Composite_Curve_Segment : public Ifc_Segment {
public:
    explicit Ifc_Composite_Curve_Segment(const Step_Entity& record);

    Ifc_Composite_Curve_Segment* as_composite_segment() override { return this; }

    double next_step_length(double distance);
    // A trimmed parent walks in the segment's sense; others answer themselves.
    bool point_at_distance(double distance, OpenGL::Vector3d& out);
    // A polyline's summed leg lengths, a trimmed curve's length, else 0.
    double parent_length();

    bool SameSense = true;
};

// A measure of a curve segment with its IFC value type (79 IfcParameterValue,
// 51 IfcLengthMeasure, 76 IfcNonNegativeLengthMeasure; 0 when unset).
struct Curve_Segment_Measure {
    double value = 0;
    uint8_t value_type = 0;
};

class Ifc_Curve_Segment : public Ifc_Segment {
public:
    explicit Ifc_Curve_Segment(const Step_Entity& record);

    // The parent curve's class and the placement's, as the point and height formulas ask for
    // them. Their classes never change, so a curve that evaluates a segment thousands of times
    // finds them once (shape()) and hands them in.
    enum class Parent_Kind : uint8_t { other, line, circle, clothoid, polynomial, spiral };
    struct Shape {
        Parent_Kind parent = Parent_Kind::other;
        const Ifc_Axis2_Placement2D* placement_2d = nullptr;
    };
    Shape shape() const;

    Ifc_Curve_Segment* as_curve_segment() override { return this; }

    // Where the stretch starts and ends on the parent, as its parameters: SegmentStart (a
    // parameter value as it stands, a length through the parent's parameter_at_length), and
    // SegmentStart with SegmentLength, the stretch's extent (negative backwards), added to it.
    // IFC4X3 gives both as a length along the parent or as its parameter: a circle's parameter is
    // its angle, a line's and a spiral's their length.
    double parent_start_parameter() override;
    double parent_end_parameter() override;
    // The stretch's length along the parent: |SegmentLength| for a length, a parameter value
    // times a circle's radius (any other parent's parameter taken as its length).
    double stretch_length() const;
    // A vertical segment's stretch along the horizontal: its stretch_length runs along its parent
    // in the plane of distance and height (along a grade's slope, round a crest's arc), as IFC's
    // curve segments measure their lengths and exporters write them; this is that stretch's reach
    // in distance. The stretch's length for a parent of another kind, or one that gives no reach.
    double horizontal_length() const { return horizontal_length(shape()); }
    double horizontal_length(const Shape& shape) const;
    // Rot(alpha) (p - S) + O: the parent's start S moved to the placement's origin
    // O and its start tangent turned onto the placement's X direction.
    OpenGL::Vector3d segment_frame(const OpenGL::Vector3d& p) override;
    // The height a vertical segment (distance along x, height along y) gives at a
    // distance along the horizontal.
    double vertical_height(double distance) { return vertical_height(distance, shape()); }
    double vertical_height(double distance, const Shape& shape) const;
    // The point at a distance s from the segment's start, for line, circle, clothoid, the other
    // spirals' and polynomial (horizontal cubic) parents; false for other parents.
    bool point_at_local_distance(double s, OpenGL::Vector3d& out) {
        return point_at_local_distance(s, out, shape());
    }
    bool point_at_local_distance(double s, OpenGL::Vector3d& out, const Shape& shape) const;

    OpenGL::Vector3d location() const;
    // RefDirection's ratios as stored; (1, 0, 0) without one.
    OpenGL::Vector3d ref_direction() const { return ref_direction(shape()); }
    static OpenGL::Vector3d ref_direction(const Shape& shape);

    Ifc_Placement* Placement = nullptr;
    Curve_Segment_Measure SegmentStart;
    Curve_Segment_Measure SegmentLength;

private:
    // What a parameter value is multiplied by to be the parent's parameter: the plane-angle unit's
    // radians for a circle, 1 for the others.
    double parameter_scale() const;
    double to_parameter(const Curve_Segment_Measure& m);
};

// The points one composite curve joins at most: segments sharing the curve below, level upon
// level, double its points at every level. A curve beyond fails its item's build with
// OpenGL::Tess_Limit_Error, and is empty afterwards.
constexpr std::size_t max_curve_points = 1000000;
// That bound alone let files of 2 to 3 KB join tens of thousands of points in one curve: a disk
// swept along 50,000 of them made 3.6 million triangles (985 MB in 2 s). While a
// Curve_Points_Bound lives, a curve joins at most curve_points_per_record points a record of the
// file, least_curve_points at least (and never more than max_curve_points). The samples' longest
// curves join far fewer points than their files have records (the railway's 3,665 for 224,000,
// the signal's placement curve 86 for 3,161).
constexpr std::size_t curve_points_per_record = 8;
constexpr std::size_t least_curve_points = 4096;
// A file's points may also lie in a few large records (an indexed poly curve's point list of
// thousands): a curve that would pass the bound of the records is given
// curve_points_per_listed_point more a point of the file's point lists (counted once, when a curve
// first needs it).
constexpr std::size_t curve_points_per_listed_point = 2;
std::size_t curve_points_bound_for(std::uint32_t records, std::uint64_t listed_points = 0);
// The points a curve may join now, on any thread: max_curve_points without a bound.
std::size_t curve_points_bound();
// The bound with the file's listed points: the first call while a bound lives counts them (any
// thread; the others wait for it).
std::size_t curve_points_bound_with_lists();
// The places a walk along one curve by its own steps may take (a sectioned spine's rings, a sweep's
// or a swept disk's stations along a gradient curve) are points of that curve too, and as many as
// it may join: a spine's step is its curve's, a hundredth of a clothoid's constant, and a 3 KB file
// of constants of 0.01 made 100,000 rings in each span of its spines (millions of triangles, within
// the faces one solid may have). Throws OpenGL::Tess_Limit_Error naming the solid's kind when
// places pass curve_points_bound_with_lists(). Any thread.
struct Reason_Text;
void check_curve_walk_points(const Reason_Text& kind, std::size_t places);
// A composite curve's walk by its steps takes as many samples as the curve may join points
// (curve_points_bound_with_lists()); one that would take more is not drawn shortened: throws
// OpenGL::Tess_Limit_Error naming the bound as a composite curve of too many points does, when
// samples pass it. (A gradient curve's stations are a walk along its base curve, refused by
// check_curve_walk_points.) Any thread.
void check_curve_samples(std::size_t samples);
// Sets the bound of the curves built (on any thread) while it lives, for a build of a file of so
// many records, whose point lists listed_points counts on demand; the bound before comes back at
// its end. One build at a time.
class Curve_Points_Bound {
public:
    Curve_Points_Bound(std::uint32_t records, std::function<std::uint64_t()> listed_points);
    ~Curve_Points_Bound();
    Curve_Points_Bound(const Curve_Points_Bound&) = delete;
    Curve_Points_Bound& operator=(const Curve_Points_Bound&) = delete;

private:
    std::size_t before_;
};

class Ifc_Composite_Curve : public Ifc_Bounded_Curve {
public:
    explicit Ifc_Composite_Curve(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Both build the joined points and the ranges once, also with several threads.
    void build_mesh() override;
    void discretize_at_stations(Dptr_vct<double>& distances) override;
    void discretize() override {}
    // Throws the build's limit error when a curve segment's start, length or placement holds a
    // number that is no number (read past what a double holds): the curve is not built, and what
    // is built along it or of it is named, not drawn without the segment or with it moved.
    void refuse_segments_not_finite();
    // Whether every curve segment's start, length and placement are numbers (a gradient curve's
    // base curve's too): what is placed along a curve that is not is placed at no finite place.
    bool segments_finite();
    // The point at a length along the curve, its segments one after another by their lengths
    // (evaluate's origin), as a polyline answers it leg by leg.
    bool point_at_distance(double distance, OpenGL::Vector3d& out) override;
    double next_step_length(double distance) override;
    int point_count() override { return static_cast<int>(own_points.count()); }
    OpenGL::Vector3d point(int index) override;
    void build_points() override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override;
    double end_parameter() override;
    double parameter_step() override;
    // The direction through the points a step before and after, as any curve's; at the ends of a
    // curve whose points do not come back to its start, from the end's own point towards the one
    // inside: the step beyond the end was taken modulo the curve's range, on the curve's other end.
    OpenGL::Vector3d tangent_at_parameter(double t) override;
    bool is_closed() override { return closed; }
    int sample_count() override { return 5 * static_cast<int>(Segments.count()); }
    double parameter_at_length(double length) override;
    double length_at_parameter(double t) override;
    Curve_Samples sample_range(double a, double b) override;
    bool evaluate(double distance, Curve_Frame& out) override;
    bool has_line_geometry() const override;
    void draw_lines(const OpenGL::Matrix& matrix) override;
    bool extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                            OpenGL::Vector3d& max) override;

    // The index of the segment whose parameter range holds t (reduced modulo the
    // last end when beyond it), with the range; -1 when none.
    int segment_at_parameter(double t, double& start, double& end) const;

    // The segments of a curve made of curve segments alone, for lookups by distance: each one's
    // shape, the end of its length along the curve (its start is the end before it) and, for
    // the vertical segments of a gradient curve, where its stretch ends along the horizontal.
    // Made once, on first use, also with several threads. Empty for a curve with any other
    // segment or with lengths that do not grow along the curve: its lookups walk the segments.
    struct Segment_Lookup {
        std::vector<Ifc_Curve_Segment*> segments;
        std::vector<Ifc_Curve_Segment::Shape> shapes;
        std::vector<double> length_ends;
        std::vector<double> horizontal_ends; // empty unless they grow
    };
    const Segment_Lookup& segment_lookup() const;
    // Whether the segments lie in the plane of distance and height (a gradient curve's).
    virtual bool has_vertical_segments() const { return false; }

    Dptr_vct<Ifc_Segment*> Segments;
    Dptr_vct<OpenGL::Vector3d> own_points;
    // The stretch of composite parameter and of arc length of each segment that has
    // a parent, in segment order.
    struct Segment_Range {
        int segment;
        double start, end;
        double length_start, length_end;
    };
    std::vector<Segment_Range> ranges;
    // A model holds composite curves by the thousand (AC11: 1,398, each a profile's outline of
    // segments): the lookup is made for curves of curve segments alone and kept behind a
    // pointer, the points are built once under a flag of four bytes instead of a mutex of 40,
    // and the flags share one word (384 bytes a curve before, 184 now with the bounded curve's station
    // lists behind a pointer).
    bool SelfIntersect = false;
    bool closed = false;

protected:
    // Set once the joined points passed max_curve_points.
    bool beyond_points_ = false;
    // Set once the points are built, also when there are none: a curve without points (its
    // segments' parents missing or empty) is not built again at every use, which for curves
    // whose segments name the curve below twice was twice as many builds at every level.
    bool points_built_ = false;

private:
    void make_points();
    // The point at composite parameter t of a segment whose range is start to end.
    OpenGL::Vector3d local_point(int segment, double t, double start, double end);
    bool walk_segments(double distance, Curve_Frame& out);

    // build_points's: a build that throws leaves it unset, and the next build finds
    // beyond_points_ set.
    Run_Once points_made_;
    mutable Run_Once lookup_made_;
    // Null until the first lookup, and after it for a curve the lookup does not serve.
    mutable std::unique_ptr<const Segment_Lookup> lookup_;
};

class Ifc_2D_Composite_Curve : public Ifc_Composite_Curve {
public:
    explicit Ifc_2D_Composite_Curve(const Step_Entity& record) : Ifc_Composite_Curve(record) {}
};

class Ifc_Geometric_Set : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Geometric_Set();
    explicit Ifc_Geometric_Set(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The elements' records first, then the item part and the element ids.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void build_mesh() override;
    bool has_line_geometry() const override;
    void draw_lines(const OpenGL::Matrix& matrix) override;
    bool extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                            OpenGL::Vector3d& max) override;

    Dptr_vct<Ifc_Geometric_Representation_Item*> Elements;
};
