// Profile definitions: the root of the profile family with its outline
// operations, the profiles whose outline comes from curves, the derived,
// mirrored and composite profiles, and the outline functions of the sweeps.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/core/ifc_node.h"
#include "model/product/ifc_value.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace OpenGL {
class Solid;
}
class Ifc_Curve;

// The points of one profile's outline, outer curve and voids together, at most: a profile beyond
// fails its item's build with OpenGL::Tess_Limit_Error.
constexpr std::size_t max_profile_points = 1000000;
// Derived, mirrored and composite profiles nested one in another at most so deep (a model nests a
// few): a profile nested deeper has no outline and fails its item's build with
// OpenGL::Tess_Limit_Error. A chain of 100,000 derived profiles (4 MB) overflowed the stack of the
// build's thread, and each level's build looked through all those above it.
constexpr int max_profile_nesting = 64;

class Ifc_Profile_Def : public Ifc_Node {
public:
    Ifc_Profile_Def() = default;
    explicit Ifc_Profile_Def(const Step_Entity& record);

    // Makes the outline once (make_outline), also when several builder threads
    // ask at the same time, as solids sharing one profile do.
    void build_outline();
    virtual int sub_profile_count();                                   // 30
    virtual Ifc_Profile_Def* sub_profile(int index);                   // 31
    virtual void get_parameters(Ifc_Parameter_Map& map);               // 32
    virtual int outer_point_count();                                   // 33
    virtual OpenGL::Vector3d outer_point(int index);                   // 34
    virtual int inner_boundary_count();                                // 35
    virtual int inner_point_count(int boundary);                       // 36
    virtual OpenGL::Vector3d inner_point(int boundary, int index);     // 37
    virtual OpenGL::Vector3d outline_point_at(double curve_parameter); // 38
    virtual double area();                                             // 39
    virtual double perimeter();                                        // 40
    virtual Ifc_Curve* defining_curve();                               // 41

    int16_t ProfileType = -1;

    // Whether the profile lies more than max_profile_nesting profiles deep: its own parts (a
    // derived profile's parent, a composite's profiles) are not asked for, so that no walk down
    // such a chain goes deeper than the bound.
    bool nested_too_deep() const { return nesting_ > max_profile_nesting; }

protected:
    // How many derived and composite profiles lie below this one on its longest path, set as it
    // is made from its record (what it names is made first); at most max_profile_nesting + 1.
    uint8_t nesting_ = 0;
    static uint8_t nesting_above(const Ifc_Profile_Def& below) {
        return static_cast<uint8_t>(std::min(below.nesting_ + 1, max_profile_nesting + 1));
    }

private:
    // Unbuilt, being made, built (build_outline). One byte beside the type instead of a flag and a
    // recursive mutex (48 bytes a profile, which a model holds by the thousand); a thread that
    // finds the outline being made by another waits on it.
    std::atomic<uint8_t> outline_state_{0};

public:
    Pooled_Text ProfileName = nullptr;

protected:
    virtual void make_outline(); // 29
};

class Ifc_Arbitrary_Closed_Profile_Def : public Ifc_Profile_Def {
public:
    Ifc_Arbitrary_Closed_Profile_Def() = default;
    explicit Ifc_Arbitrary_Closed_Profile_Def(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void make_outline() override;
    int outer_point_count() override;
    OpenGL::Vector3d outer_point(int index) override;
    OpenGL::Vector3d outline_point_at(double curve_parameter) override;
    Ifc_Curve* defining_curve() override { return OuterCurve; }

    Ifc_Curve* OuterCurve = nullptr;
};

class Ifc_Arbitrary_Profile_Def_With_Voids : public Ifc_Arbitrary_Closed_Profile_Def {
public:
    Ifc_Arbitrary_Profile_Def_With_Voids() = default;
    explicit Ifc_Arbitrary_Profile_Def_With_Voids(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void make_outline() override;
    int inner_boundary_count() override { return static_cast<int>(InnerCurves.count()); }
    int inner_point_count(int boundary) override;
    OpenGL::Vector3d inner_point(int boundary, int index) override;
    // The first inner curve, null without one.
    Ifc_Curve* defining_curve() override;

    Dptr_vct<Ifc_Curve*> InnerCurves;
};

class Ifc_Arbitrary_Open_Profile_Def : public Ifc_Profile_Def {
public:
    Ifc_Arbitrary_Open_Profile_Def() = default;
    explicit Ifc_Arbitrary_Open_Profile_Def(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void make_outline() override;
    int outer_point_count() override;
    OpenGL::Vector3d outer_point(int index) override;
    OpenGL::Vector3d outline_point_at(double curve_parameter) override;
    Ifc_Curve* defining_curve() override { return Curve; }

    Ifc_Curve* Curve = nullptr;
};

class Ifc_Center_Line_Profile_Def : public Ifc_Arbitrary_Open_Profile_Def {
public:
    Ifc_Center_Line_Profile_Def() = default;
    explicit Ifc_Center_Line_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    int outer_point_count() override { return static_cast<int>(outline.count()); }
    OpenGL::Vector3d outer_point(int index) override;

    double Thickness = 0;
    Dptr_vct<OpenGL::Vector3d> outline;
};

class Ifc_Cartesian_Transformation_Operator;

class Ifc_Derived_Profile_Def : public Ifc_Profile_Def {
public:
    Ifc_Derived_Profile_Def() = default;
    explicit Ifc_Derived_Profile_Def(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;
    // A parent of several parts (a composite profile) gives as many parts, each moved by
    // the operator; made by build_outline, which the caller runs first (one part, this
    // profile itself, before it).
    int sub_profile_count() override;
    Ifc_Profile_Def* sub_profile(int index) override;
    int outer_point_count() override;
    OpenGL::Vector3d outer_point(int index) override;
    int inner_boundary_count() override;
    int inner_point_count(int boundary) override;
    OpenGL::Vector3d inner_point(int boundary, int index) override;

    Ifc_Profile_Def* ParentProfile = nullptr;
    Ifc_Cartesian_Transformation_Operator* Operator = nullptr;
    Pooled_Text Label = nullptr;
    // Made by build_outline; points asked before it pass through unchanged.
    std::unique_ptr<OpenGL::Matrix> operator_matrix;

private:
    void make_parts();
    // The parent's parts through the operator, owned here; null for a parent of one part.
    std::unique_ptr<std::vector<std::unique_ptr<Ifc_Derived_Profile_Def>>> parts_;

protected:
    OpenGL::Vector3d through_operator(OpenGL::Vector3d p) const;
    // The matrix when Operator is null: the identity, the mirror for a mirrored profile.
    virtual OpenGL::Matrix default_operator_matrix() const;
};

class Ifc_Mirrored_Profile_Def : public Ifc_Derived_Profile_Def {
public:
    Ifc_Mirrored_Profile_Def() = default;
    explicit Ifc_Mirrored_Profile_Def(const Step_Entity& record) : Ifc_Derived_Profile_Def(record) {}

protected:
    OpenGL::Matrix default_operator_matrix() const override;
};

class Ifc_Composite_Profile_Def : public Ifc_Profile_Def {
public:
    Ifc_Composite_Profile_Def() = default;
    explicit Ifc_Composite_Profile_Def(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void make_outline() override;
    int sub_profile_count() override { return static_cast<int>(Profiles.count()); }
    // Null for an index outside the list.
    Ifc_Profile_Def* sub_profile(int index) override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    Dptr_vct<Ifc_Profile_Def*> Profiles;
    Pooled_Text Label = nullptr;
};

// Outline functions of the sweep builders.
void collect_profile_points(Ifc_Profile_Def& profile, Dptr_vct<OpenGL::Vector3d>& list);
void collect_profile_hole_points(Ifc_Profile_Def& profile, int hole, Dptr_vct<OpenGL::Vector3d>& list);
void close_outline(Dptr_vct<OpenGL::Vector3d>& list);
void orient_outline_ccw(Dptr_vct<OpenGL::Vector3d>& list);
// Passes the points to the tessellator (last to first when not forward) and appends
// the list's segments to the mesh's edges; the caller begins and ends the polygon.
void add_outline_to_tessellator(OpenGL::Solid& mesh, const Dptr_vct<OpenGL::Vector3d>& list, bool forward);
