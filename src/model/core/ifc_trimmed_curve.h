// Ifc_Trimmed_Curve: the piece of a circle, ellipse or line between two trims,
// with its length, points at distances, parameter mapping and drawn points.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_curves.h"

#include <atomic>
#include <memory>
#include <mutex>

struct Step_Param;

// One trimming value: a parameter as written in the file, or a point.
class Ifc_Trimming_Select {
public:
    enum Kind : uint8_t { parameter = 0, point_value = 1, other = 2 };

    Ifc_Trimming_Select() = default;
    virtual ~Ifc_Trimming_Select() = default;
    // Renumbers the point entity unless it is already visited.
    virtual void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source);

    // From one item of a trim list: a real or an integer gives a parameter, a
    // reference a point, a nested list its first item; anything else neither.
    static std::unique_ptr<Ifc_Trimming_Select> from_param(const Step_Param* item);

    bool is_parameter() const { return kind == parameter; }
    bool is_point() const { return kind == point_value; }
    // The point's coordinates; the origin for a missing point.
    OpenGL::Vector3d coordinates() const;

    Kind kind = other;
    double value = 0;
    Ifc_Cartesian_Point* point = nullptr;
};

class Ifc_Trimmed_Curve : public Ifc_Bounded_Curve {
public:
    Ifc_Trimmed_Curve();
    explicit Ifc_Trimmed_Curve(const Step_Entity& record);
    ~Ifc_Trimmed_Curve() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Fills trimmed_points once, also when several builder threads share the curve.
    void build_mesh() override;
    bool point_at_distance(double distance, OpenGL::Vector3d& out) override;
    double next_step_length(double distance) override;
    int point_count() override { return static_cast<int>(trimmed_points.count()); }
    OpenGL::Vector3d point(int index) override;
    OpenGL::Vector3d point_at_parameter(double t) override;
    double parameter_of_point(const OpenGL::Vector3d& p) override;
    double start_parameter() override { return 0; }
    double end_parameter() override;
    double parameter_step() override;
    bool is_closed() override;
    Ifc_Curve* closure_curve() override { return closure_.find(BasisCurve); }

    // The length along the basis between the trims; 0 for an unsupported basis.
    double get_length() const override;
    // from_start null counts as true; false when nothing was written.
    bool point_at_length(double distance, const bool* from_start, OpenGL::Vector3d& out);
    // k 0 is Trim1, 1 Trim2.
    double get_trim_parameter(int k) const;
    OpenGL::Vector3d get_trim_point(int k) const;
    // Angle of a point on the basis conic (the Position's rotation not applied);
    // the parameter of a point on a line basis; 0 otherwise.
    double trim_angle_of_point(const OpenGL::Vector3d& p);

    Ifc_Curve* BasisCurve = nullptr;
    // Items 0 and 1 of Trim1, then of Trim2; null where the list has no such item.
    Ifc_Trimming_Select* trims[4] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t SenseAgreement = 0;
    int16_t MasterRepresentation = -1;
    Dptr_vct<OpenGL::Vector3d> trimmed_points;
    double t1 = 0;
    double t2 = 0;
    OpenGL::Vector3d P1{0, 0, 0};
    OpenGL::Vector3d P2{0, 0, 0};

private:
    std::atomic<bool> points_built_{false};
    std::mutex build_lock_;
    Closure_Link closure_;

    void resolve_trim(int k, double& t, OpenGL::Vector3d& p);
    void build_conic_points(Ifc_Conic& conic);
    void build_line_points(Ifc_Line& line);
    void conic_trim_angles(Ifc_Conic& conic, double& a1, double& a2);
    double start_trim();
    double end_trim();
    const Ifc_Trimming_Select* first_item(int k) const { return trims[2 * k]; }
    const Ifc_Trimming_Select* second_item(int k) const { return trims[2 * k + 1]; }
};
