// Ifc_Polyline: a chain of straight segments through Cartesian points, whose
// parameter is the vertex index.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_curves.h"

class Ifc_Polyline : public Ifc_Bounded_Curve {
public:
    Ifc_Polyline() = default;
    explicit Ifc_Polyline(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // One line strip through the points; once, also when several builder threads
    // reach the curve (profiles sharing it).
    void build_mesh() override;
    void discretize_at_stations(Dptr_vct<double>& distances) override;
    void discretize() override;
    bool point_at_distance(double distance, OpenGL::Vector3d& out) override;
    double next_step_length(double distance) override;
    int point_count() override { return static_cast<int>(Points.count()); }
    OpenGL::Vector3d point(int index) override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override { return 0; }
    double end_parameter() override { return static_cast<double>(Points.count()) - 1; }
    double parameter_step() override { return 1; }
    double parameter_at_length(double length) override;
    double length_at_parameter(double t) override;
    Curve_Samples sample_range(double a, double b) override;

    // Shared entities in file order, not owned.
    Dptr_vct<Ifc_Cartesian_Point*> Points;

private:
    OpenGL::Vector3d p(uint32_t i) const;
    double segment_length(uint32_t i) const;
    void discretize_with(Dptr_vct<double>* distances);
};

// Makes a curve's points ready for point_count and point, as a profile or a composite curve
// reads them: a polyline's are its Points as they stand (its line strip, build_mesh, is what
// draws it as an item of its own, and made for a profile it was kept to the model's close for
// nothing: AC11's profiles and composite curves held 1.2 MB of such strips); any other curve
// builds its mesh.
// Throws OpenGL::Tess_Limit_Error as refuse_curve_in_cycle for a curve that names itself.
void build_curve_points(Ifc_Curve& curve);
// Throws OpenGL::Tess_Limit_Error for a curve that names itself through its segments, its basis or
// base curve or a segment's placement along it (Ifc_Node::in_reference_cycle): it is not built, and
// neither is what is built along it or of it, whose item's build fails with the message.
void refuse_curve_in_cycle(const Ifc_Node& curve);
// As refuse_curve_in_cycle, for a sweep along a segmented reference curve that is part of itself
// (reference_curve_in_cycle, read when the sweep was made).
void refuse_reference_curve_in_cycle(bool in_cycle);

// The sum of the segment lengths; 0 for fewer than two points.
double polyline_length(Ifc_Polyline& polyline);
