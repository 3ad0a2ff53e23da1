// Ifc_Gradient_Curve: heights over a horizontal base curve, given by vertical
// curve segments drawn in the distance-height plane.
#pragma once

#include "model/geometry/ifc_composite_curves.h"

#include <mutex>

#include <vector>

// One station of a gradient curve's walk: its distance along, the base curve's parameter there, the
// point at the height of the vertical segments and, when asked, the unit tangent (else +x).
struct Gradient_Station {
    double distance = 0;
    double parameter = 0;
    OpenGL::Vector3d point{0, 0, 0};
    OpenGL::Vector3d tangent{1, 0, 0};
};

class Ifc_Gradient_Curve : public Ifc_Composite_Curve {
public:
    explicit Ifc_Gradient_Curve(const Step_Entity& record);

    // Samples the base curve into the station and point lists.
    void build_mesh() override;
    // Samples with a station on every given distance; the lists are refilled.
    void discretize_at_stations(Dptr_vct<double>& distances) override;
    void discretize() override;
    bool point_at_distance(double distance, OpenGL::Vector3d& out) override;
    double next_step_length(double) override { return DBL_MAX; }
    bool has_vertical_segments() const override { return true; }
    OpenGL::Vector3d point_at_parameter(double t) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override;
    double end_parameter() override;
    double parameter_step() override;
    bool is_closed() override;
    Ifc_Curve* closure_curve() override { return closure_.find(BaseCurve); }
    double parameter_at_length(double length) override;
    double length_at_parameter(double t) override;
    Curve_Samples sample_range(double a, double b) override;

    // True, with the point's Z set, when a vertical segment answers.
    bool height_at_distance(double distance, OpenGL::Vector3d& point);
    // The curve walked by distance from d0 to d1 at its own stations (station_step), both ends
    // included, at most max_stations of them; empty unless d0 < d1, both finite. Every answer
    // by parameter (points, samples, tangents) is a point of this walk, at the heights of the
    // vertical segments.
    std::vector<Gradient_Station> walk(double d0, double d1, int max_stations, bool tangents);
    // The length from a distance to the next station of the curve's own walk: the
    // base curve's step, shortened to that of the vertical segments; DBL_MAX where the
    // base curve ends. Reads nothing the walk writes, so sweeps on several threads
    // may walk one gradient curve at the same time.
    double station_step(double distance);
    // The step of the vertical segments from a distance: that of the segment whose reach along
    // the horizontal holds it (the whole of a grade, a sixteenth of a crest, a tenth of a clothoid),
    // never beyond its end; DBL_MAX past the last.
    double vertical_step(double distance);

    Ifc_Bounded_Curve* BaseCurve = nullptr;
    Ifc_Placement* EndPoint = nullptr;

private:
    Closure_Link closure_;
    // Its sampling fills the station lists once, also when several builder threads reach it.
    std::mutex build_lock_;

    void sample(Dptr_vct<double>* distances, bool plan);
};
