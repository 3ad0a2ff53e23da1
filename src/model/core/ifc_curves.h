// Curve entities: the curve and bounded-curve bases with the curve operations
// every curve answers, lines, conics, the IFC2X3 B-spline without knots and the
// offset curves.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/core/ifc_representation_item.h"

#include <atomic>
#include <cfloat>
#include <memory>
#include <mutex>
#include <vector>

class Ifc_Cartesian_Point;
class Ifc_Direction;
class Ifc_Vector;
class Ifc_Placement;

// Cache form of a point sequence: a 32-bit count, then x, y and z of each point.
void write_point_sequence(KvBuff& block, const Dptr_vct<OpenGL::Vector3d>& points);
// Appends the points read to points. Each is read before it is added, so a lying
// count ends at the data's end.
void read_point_sequence(KvBuff& block, Dptr_vct<OpenGL::Vector3d>& points);

constexpr int16_t curve_item_kind = 162;
constexpr int16_t geometric_item_kind = 295;

struct Curve_Sample {
    double parameter;
    OpenGL::Vector3d point;
};
using Curve_Samples = std::vector<Curve_Sample>;

// A point of a curve with its tangent and the two normals; all zero when unknown.
struct Curve_Frame {
    OpenGL::Vector3d origin{0, 0, 0};
    OpenGL::Vector3d tangent{0, 0, 0};
    OpenGL::Vector3d normal{0, 0, 0};
    OpenGL::Vector3d binormal{0, 0, 0};
};

struct Station_Range {
    int first = 0;
    int last = 0;
};

class Ifc_Curve : public Ifc_Geometric_Representation_Item {
public:
    Ifc_Curve();
    explicit Ifc_Curve(const Step_Entity& record);

    // Cache level: the point list (count, then three doubles per point).
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // A line strip through point 0 .. point_count - 1 (GUI thread, GL context current).
    bool has_line_geometry() const override;
    void draw_lines(const OpenGL::Matrix& matrix) override;
    bool extend_line_bounds(const OpenGL::Matrix& matrix, OpenGL::Vector3d& min,
                            OpenGL::Vector3d& max) override;

    virtual void discretize_at_stations(Dptr_vct<double>& distances);       // 36
    virtual void discretize();                                              // 37
    virtual bool point_at_distance(double distance, OpenGL::Vector3d& out); // 38
    virtual double next_step_length(double distance);                       // 39: DBL_MAX: no step
    virtual Station_Range station_range(double a, double b);                // 40
    virtual Curve_Frame frame_at_station(int index);                        // 41
    virtual const Dptr_vct<OpenGL::Vector3d>* sampled_points() const;       // 42
    virtual const Dptr_vct<OpenGL::Vector3d>* sampled_points_3d() const;    // 43
    virtual const Dptr_vct<double>* station_distances() const;              // 44
    virtual int point_count();                                              // 45
    virtual OpenGL::Vector3d point(int index);                              // 46
    virtual void build_points();                                            // 47
    virtual void construct_geometry();                                      // 48
    virtual OpenGL::Vector3d point_at_parameter(double t);                  // 49
    virtual double parameter_of_point(const OpenGL::Vector3d& p);           // 50
    virtual double start_parameter();                                       // 51
    virtual double end_parameter();                                         // 52
    virtual double parameter_step();                                        // 53
    virtual bool is_closed();                                               // 54
    virtual int sample_count();                                             // 55
    virtual OpenGL::Vector3d tangent_at_point(const OpenGL::Vector3d& p);   // 56
    virtual OpenGL::Vector3d tangent_at_parameter(double t);                // 57
    virtual double parameter_at_length(double length);                      // 58
    virtual double length_at_parameter(double t);                           // 59
    virtual Curve_Samples sample_range(double a, double b);                 // 60
    // The curve whose is_closed answers for this one: this curve, or, for a curve that passes the
    // question to the curve it lies on (a trimmed, offset or gradient curve), the first curve down
    // that chain that answers itself; null where the chain ends without a curve.
    virtual Ifc_Curve* closure_curve() { return this; }

    // The direction through the points at distance - 0.1, distance and distance + 0.1;
    // false when the curve has no point at the distance.
    bool tangent_at_distance(double distance, OpenGL::Vector3d& direction);

    Dptr_vct<OpenGL::Vector3d> points;

private:
    OpenGL::Vector3d tangent_of_neighbours(double t, const OpenGL::Vector3d& at);
};

// closure_curve of a curve that passes is_closed to basis, found on the first ask and kept, so that
// a chain of such curves asked at every link is walked once (each trimmed curve of a chain of 30,000
// asked its basis, and so on down, when its trims asked for a whole turn: the square of the chain).
// Several threads may ask at once: each finds the same curve.
class Closure_Link {
public:
    Ifc_Curve* find(Ifc_Curve* basis);

private:
    std::atomic<Ifc_Curve*> curve_{nullptr};
    std::atomic<bool> found_{false};
};

// The unit direction at a point of a sampled line: towards the next point without
// a previous one, from the previous without a next one, else the normalised sum
// of the two unit directions. Null for a missing neighbour; a zero vector stays zero.
OpenGL::Vector3d tangent_from_neighbours(const OpenGL::Vector3d* previous, const OpenGL::Vector3d& point,
                                         const OpenGL::Vector3d* next);

class Ifc_Bounded_Curve : public Ifc_Curve {
public:
    Ifc_Bounded_Curve() = default;
    explicit Ifc_Bounded_Curve(const Step_Entity& record) : Ifc_Curve(record) {}

    const Dptr_vct<OpenGL::Vector3d>* sampled_points() const override { return &plan_points(); }
    const Dptr_vct<OpenGL::Vector3d>* sampled_points_3d() const override { return &space_points(); }
    const Dptr_vct<double>* station_distances() const override { return &stations(); }
    // Samples the range from the first to the last distance (50 samples) onto the
    // three lists, which are not emptied first.
    void discretize_at_stations(Dptr_vct<double>& distances) override;
    // The first station within 0.001 of a and the next within 0.001 of b (the
    // last station when none is); (1, last) when no station matches a.
    Station_Range station_range(double a, double b) override;
    // The horizontal direction at a plan point; zero with fewer than two points.
    Curve_Frame frame_at_station(int index) override;
    // Slot 61.
    virtual bool evaluate(double distance, Curve_Frame& out);

    // The stations along the curve and the plan and space points at them, as an alignment's
    // sampling fills them. A model holds bounded curves by the thousand (AC11: 2,421 polylines
    // and 1,398 composite curves, profiles' outlines), of which only an alignment's are ever
    // sampled: the lists are made by the first sampling and one pointer until then (72 bytes
    // a curve before).
    struct Station_Lists {
        Dptr_vct<double> stations;
        Dptr_vct<OpenGL::Vector3d> plan_points;
        Dptr_vct<OpenGL::Vector3d> space_points;
    };
    // Empty lists until the curve is sampled.
    const Dptr_vct<double>& stations() const;
    const Dptr_vct<OpenGL::Vector3d>& plan_points() const;
    const Dptr_vct<OpenGL::Vector3d>& space_points() const;
    // The lists to fill, made on the first call; the caller holds what guards the curve's
    // sampling.
    Station_Lists& station_lists();

private:
    std::unique_ptr<Station_Lists> station_lists_;
};

class Ifc_Line : public Ifc_Curve {
public:
    Ifc_Line() = default;
    explicit Ifc_Line(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    int point_count() override { return 2; }
    OpenGL::Vector3d point(int index) override { return index != 0 ? end : start; }
    OpenGL::Vector3d point_at_parameter(double t) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override { return 0; }
    double end_parameter() override;
    double parameter_step() override { return end_parameter(); }
    double parameter_at_length(double length) override { return length; }
    double length_at_parameter(double t) override { return t; }
    Curve_Samples sample_range(double a, double b) override;

    // The point of the IFC parameterisation: start + t * Magnitude * Orientation.
    OpenGL::Vector3d point_at_ifc_parameter(double t) const;
    // The Orientation's ratios as stored; (0, 0, 0) without Dir or Orientation.
    OpenGL::Vector3d direction() const;
    bool has_direction() const;

    Ifc_Cartesian_Point* Pnt = nullptr;
    Ifc_Vector* Dir = nullptr;
    OpenGL::Vector3d start{0, 0, 0};
    OpenGL::Vector3d end{0, 0, 0};
};

class Ifc_Conic : public Ifc_Curve {
public:
    Ifc_Conic() = default;
    explicit Ifc_Conic(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Computes the two matrices once, also when several builder threads share the
    // curve (the edge of two faces, the parent of two segments).
    void build_mesh() override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    double start_parameter() override { return 0; }
    double end_parameter() override;
    double parameter_step() override;
    bool is_closed() override { return true; }
    // The point at an angle in radians; builds the matrices when they are missing.
    virtual OpenGL::Vector3d evaluate(double angle) = 0;

    OpenGL::Vector3d get_center();
    // Applies Position to an identity when the matrices are missing.
    const OpenGL::Matrix& position() {
        build_mesh();
        return *position_matrix;
    }
    const OpenGL::Matrix& inverse() {
        build_mesh();
        return *inverse_matrix;
    }

    Ifc_Placement* Position = nullptr;
    std::unique_ptr<OpenGL::Matrix> position_matrix;
    std::unique_ptr<OpenGL::Matrix> inverse_matrix;

private:
    std::atomic<bool> matrices_built_{false};
    std::mutex matrix_lock_;
};

class Ifc_Circle : public Ifc_Conic {
public:
    Ifc_Circle() = default;
    explicit Ifc_Circle(const Step_Entity& record);

    int point_count() override;
    OpenGL::Vector3d point(int index) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double parameter_at_length(double length) override;
    double length_at_parameter(double t) override { return t * Radius; }
    OpenGL::Vector3d evaluate(double angle) override;

    double Radius = 0;
};

class Ifc_Ellipse : public Ifc_Conic {
public:
    Ifc_Ellipse() = default;
    explicit Ifc_Ellipse(const Step_Entity& record);

    int point_count() override;
    OpenGL::Vector3d point(int index) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    OpenGL::Vector3d evaluate(double angle) override;

    double SemiAxis1 = 0;
    double SemiAxis2 = 0;
};

class Ifc_BSpline_Curve : public Ifc_Bounded_Curve {
public:
    Ifc_BSpline_Curve() = default;
    explicit Ifc_BSpline_Curve(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Samples the curve into points once, also when several builder threads share the curve.
    void build_mesh() override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override { return 0; }
    double end_parameter() override { return 1; }
    double parameter_step() override;

    int32_t Degree = 0;
    std::vector<Ifc_Cartesian_Point*> ControlPointsList;
    int16_t CurveForm = -1;
    uint8_t ClosedCurve = 0;
    uint8_t SelfIntersect = 0;

protected:
    // The sampling itself; the caller holds build_lock_.
    void sample_points();
    // Held by every build_mesh of the family while it samples.
    std::mutex build_lock_;
};

// Offset curves are drawn where their basis lies: Distance is kept, not applied.
class Ifc_Offset_Curve_2D : public Ifc_Curve {
public:
    Ifc_Offset_Curve_2D() = default;
    explicit Ifc_Offset_Curve_2D(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void build_mesh() override;
    int point_count() override;
    OpenGL::Vector3d point(int index) override;
    bool is_closed() override;
    Ifc_Curve* closure_curve() override { return closure_.find(BasisCurve); }

    Ifc_Curve* BasisCurve = nullptr;
    double Distance = 0;
    uint8_t SelfIntersect = 0;

private:
    Closure_Link closure_;
};

class Ifc_Offset_Curve_3D : public Ifc_Offset_Curve_2D {
public:
    Ifc_Offset_Curve_3D() = default;
    explicit Ifc_Offset_Curve_3D(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Direction* RefDirection = nullptr;
};

// The revolve_segments of the default element group, 72 without settings or for a
// non-positive count.
int default_revolve_segments();
