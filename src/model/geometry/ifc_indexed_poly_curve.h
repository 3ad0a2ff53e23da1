// Ifc_Indexed_Poly_Curve: a curve through the points of a coordinate list, joined
// by polyline and three-point arc segments given as 1-based point numbers.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_curves.h"

#include <cstdint>
#include <mutex>
#include <vector>

class Ifc_Cartesian_Point_List_2D;
class Ifc_Cartesian_Point_List_3D;

struct Indexed_Curve_Segment {
    bool line = true;
    std::vector<uint32_t> indices; // 1-based as in the file
};

class Ifc_Indexed_Poly_Curve : public Ifc_Bounded_Curve {
public:
    explicit Ifc_Indexed_Poly_Curve(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void build_mesh() override {}
    // Samples the Points polyline, with a sample on every given distance; the last
    // given distance beyond the end is moved back onto the end.
    void discretize_at_stations(Dptr_vct<double>& distances) override;
    void discretize() override;
    // Along the Points polyline; false for a curve with segments (no point written).
    bool point_at_distance(double distance, OpenGL::Vector3d& out) override;
    double next_step_length(double distance) override;
    // With segments the points are walked again whenever the trim-segment count in
    // force changed; safe to call from several threads at once.
    int point_count() override;
    OpenGL::Vector3d point(int index) override;
    bool evaluate(double, Curve_Frame&) override { return false; }
    // The points at whole parameters: the first point, then the end of each segment (each point of
    // a line segment ends one); the list's points without segments.
    std::vector<OpenGL::Vector3d> segment_ends() const;

    Ifc_Geometric_Representation_Item* Points = nullptr;
    std::vector<Indexed_Curve_Segment> Segments;
    bool SelfIntersect = false;
    bool two_dimensional = false;

private:
    uint32_t list_point_count() const;
    bool list_point(uint32_t k, OpenGL::Vector3d& out) const;
    void walk_segments();
    void sample(Dptr_vct<double>* distances);

    const Ifc_Cartesian_Point_List_2D* list_2d_ = nullptr;
    const Ifc_Cartesian_Point_List_3D* list_3d_ = nullptr;
    std::vector<OpenGL::Vector3d> built_points_;
    int32_t build_stamp_ = 0;
    std::mutex build_lock_;
};
