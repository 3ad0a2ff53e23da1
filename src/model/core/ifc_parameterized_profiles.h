// Parameterised profiles: the standard cross-sections given by a few dimensions,
// whose outlines the profile builder writes counter-clockwise around the
// profile's centre before the profile's Position moves them.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/product_area.h"
#include "model/core/ifc_profiles.h"

#include <memory>

class Ifc_Axis2_Placement2D;

// Base of the cross-section family. Each direct shape supplies its own make_outline and
// get_parameters, while Position, the outline storage and, except for circles and ellipses, the
// outer point access are shared from here.
class Ifc_Parameterized_Profile_Def : public Ifc_Profile_Def {
public:
    Ifc_Parameterized_Profile_Def() = default;
    explicit Ifc_Parameterized_Profile_Def(const Step_Entity& record);

    // Position is the one entity pointer declared in this family, so this override serves all the
    // shapes; a shape that gains another reference needs a renumber of its own.
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Makes position_matrix; the shapes then write their outline once.
    void make_outline() override;
    int outer_point_count() override;
    // The outline point i modulo the number of points: the last index is the first point again.
    OpenGL::Vector3d outer_point(int index) override;
    // Slot 42: moves the outline by position_matrix.
    virtual void apply_position();

    // Not owned. The placement turns only about z: a Location of (10, 5) without a RefDirection
    // shifts by (10, 5) and leaves the x axis alone, and a placement without a Location leaves the
    // matrix as it was.
    Ifc_Axis2_Placement2D* Position = nullptr;
    // Null until make_outline has run. Being a unique_ptr, it also makes the profiles
    // non-copyable.
    std::unique_ptr<OpenGL::Matrix> position_matrix;
    // Holds the points around the centre until apply_position moves them, so what a coordinate
    // means depends on how far the build has come.
    Dptr_vct<OpenGL::Vector3d> outline;

protected:
    // The shapes' outline builders run this first; false when the outline is already built.
    bool begin_outline();
    // A length shows with the project's length unit; radii, slopes and the rails' base
    // values show as plain numbers.
    static void add_dimension(Ifc_Parameter_Map& map, const char* name, double value);
    // Takes the same arguments as add_dimension, so the compiler cannot catch a mix-up; a slope
    // passed to the other one would show as a length.
    static void add_real(Ifc_Parameter_Map& map, const char* name, double value);
};

// Also the base of the rounded and hollow rectangles, which take over XDim, YDim and the two size
// queries.
class Ifc_Rectangle_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_Rectangle_Profile_Def() = default;
    explicit Ifc_Rectangle_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;
    // Only the rectangles answer the length and height queries themselves; the other shapes here
    // keep what Ifc_Profile_Def returns.
    double get_length() const override;
    double get_height() const override;

    // Full extents, not halves: around the centre, an XDim of 200 and a YDim of 100 reach from
    // -100 to 100 and from -50 to 50.
    double XDim = 0;
    double YDim = 0;
};

class Ifc_Rounded_Rectangle_Profile_Def : public Ifc_Rectangle_Profile_Def {
public:
    Ifc_Rounded_Rectangle_Profile_Def() = default;
    explicit Ifc_Rounded_Rectangle_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double RoundingRadius = 0;
};

// The one shape here that stores two outlines: the outer in the inherited outline, the hole in
// inner_outline. Whatever moves or rebuilds one must do the same to the other.
class Ifc_Rectangle_Hollow_Profile_Def : public Ifc_Rectangle_Profile_Def {
public:
    Ifc_Rectangle_Hollow_Profile_Def() = default;
    explicit Ifc_Rectangle_Hollow_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;
    // Constant, so it holds even before the outline is built, and the only boundary index is 0.
    int inner_boundary_count() override { return 1; }
    int inner_point_count(int boundary) override;
    OpenGL::Vector3d inner_point(int boundary, int index) override;
    // Overridden because the base knows only the outer outline; without this, a Position at (10,
    // 0) would shift the outside and leave the hole behind.
    void apply_position() override;

    // Taken off on both sides: 200 by 100 with a wall of 10 leaves a hole of 180 by 80.
    double WallThickness = 0;
    // Plain doubles have no absent state, unlike the Optional_Number radii of the shapes below, so
    // a missing fillet and a fillet of 0 look the same here.
    double InnerFilletRadius = 0;
    double OuterFilletRadius = 0;
    Dptr_vct<OpenGL::Vector3d> inner_outline;
};

class Ifc_Trapezium_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_Trapezium_Profile_Def() = default;
    explicit Ifc_Trapezium_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double BottomXDim = 0;
    double TopXDim = 0;
    double YDim = 0;
    // Measured along x from the start of the bottom edge to the start of the top edge, and may be
    // negative. With a bottom of 100, a top of 60 and an offset of 20, the top runs from 20 to 80
    // and the shape is symmetric.
    double TopXOffset = 0;
};

// The IFC2X3 I shape (created for IFC2X3 files).
class Ifc_IShape_Profile_Def_3 : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_IShape_Profile_Def_3() = default;
    explicit Ifc_IShape_Profile_Def_3(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double OverallWidth = 0;
    double OverallDepth = 0;
    double WebThickness = 0;
    double FlangeThickness = 0;
    Optional_Number FilletRadius;

protected:
    // The outline with the top flange's width, thickness and fillet given.
    void build_i_outline(double top_width, double top_thickness, double top_fillet);
};

// The inherited width and thickness describe the bottom flange here; the top flange has its own
// fields, which match the three arguments of build_i_outline.
class Ifc_Asymmetric_IShape_Profile_Def_3 : public Ifc_IShape_Profile_Def_3 {
public:
    Ifc_Asymmetric_IShape_Profile_Def_3() = default;
    explicit Ifc_Asymmetric_IShape_Profile_Def_3(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double TopFlangeWidth = 0;
    double TopFlangeThickness = 0;
    double TopFlangeFilletRadius = 0;
};

class Ifc_LShape_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_LShape_Profile_Def() = default;
    explicit Ifc_LShape_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double Depth = 0;
    // The schema reads an absent Width as equal legs, so a Depth of 100 alone means 100 by 100.
    // Test for presence before using the number.
    Optional_Number Width;
    double Thickness = 0;
    Optional_Number FilletRadius;
    Optional_Number EdgeRadius;
    Optional_Number LegSlope;
};

class Ifc_UShape_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_UShape_Profile_Def() = default;
    explicit Ifc_UShape_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double Depth = 0;
    double FlangeWidth = 0;
    double WebThickness = 0;
    double FlangeThickness = 0;
    Optional_Number FilletRadius;
    Optional_Number EdgeRadius;
    Optional_Number FlangeSlope;
};

class Ifc_CShape_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_CShape_Profile_Def() = default;
    explicit Ifc_CShape_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double Depth = 0;
    double Width = 0;
    double WallThickness = 0;
    double Girth = 0;
    // Radius on the inside of the bends. With a constant wall the outside radius is larger by
    // WallThickness: 5 inside and a wall of 3 give 8 outside.
    Optional_Number InternalFilletRadius;
};

class Ifc_ZShape_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_ZShape_Profile_Def() = default;
    explicit Ifc_ZShape_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double Depth = 0;
    double FlangeWidth = 0;
    double WebThickness = 0;
    double FlangeThickness = 0;
    Optional_Number FilletRadius;
    Optional_Number EdgeRadius;
};

class Ifc_TShape_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_TShape_Profile_Def() = default;
    explicit Ifc_TShape_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double Depth = 0;
    double FlangeWidth = 0;
    double WebThickness = 0;
    double FlangeThickness = 0;
    Optional_Number FilletRadius;
    // The T shape keeps separate edge radii and slopes for flange and web, where the U shape has
    // one of each.
    Optional_Number FlangeEdgeRadius;
    Optional_Number WebEdgeRadius;
    Optional_Number WebSlope;
    Optional_Number FlangeSlope;
};

class Ifc_Crane_Rail_FShape_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_Crane_Rail_FShape_Profile_Def() = default;
    explicit Ifc_Crane_Rail_FShape_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    // The numbers in the names follow the schema and have gaps, so there is no HeadDepth1.
    // CentreOfGravityInY is a location, not a size of the section.
    double OverallHeight = 0, HeadWidth = 0, Radius = 0, HeadDepth2 = 0, HeadDepth3 = 0, WebThickness = 0,
           BaseDepth1 = 0, BaseDepth2 = 0, CentreOfGravityInY = 0;
};

class Ifc_Crane_Rail_AShape_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_Crane_Rail_AShape_Profile_Def() = default;
    explicit Ifc_Crane_Rail_AShape_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;

    double OverallHeight = 0, BaseWidth2 = 0, Radius = 0, HeadWidth = 0, HeadDepth2 = 0, HeadDepth3 = 0,
           WebThickness = 0, BaseWidth4 = 0, BaseDepth1 = 0, BaseDepth2 = 0, BaseDepth3 = 0;
};

// Circles and ellipses keep no outline: their points are computed on request.
class Ifc_Circle_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_Circle_Profile_Def() = default;
    explicit Ifc_Circle_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;
    int outer_point_count() override;
    OpenGL::Vector3d outer_point(int index) override;
    double area() override;
    double perimeter() override;
    double get_radius() const override { return Radius; }

    double Radius = 0;

protected:
    // The radius is an argument so that one method can serve rings of different size, such as the
    // outer and inner ring of a hollow circle.
    OpenGL::Vector3d ring_point(double radius, int index);
};

// Stores no second outline, so unlike the hollow rectangle it needs no apply_position of its own.
// Perimeter and get_radius stay those of the outer circle.
class Ifc_Circle_Hollow_Profile_Def : public Ifc_Circle_Profile_Def {
public:
    Ifc_Circle_Hollow_Profile_Def() = default;
    explicit Ifc_Circle_Hollow_Profile_Def(const Step_Entity& record);

    void get_parameters(Ifc_Parameter_Map& map) override;
    int inner_boundary_count() override { return 1; }
    int inner_point_count(int boundary) override;
    OpenGL::Vector3d inner_point(int boundary, int index) override;
    // The hole has to come off the full disc: a Radius of 50 with a wall of 5 leaves pi * (2500 -
    // 2025), about 1492.
    double area() override;

    double WallThickness = 0;
};

class Ifc_Ellipse_Profile_Def : public Ifc_Parameterized_Profile_Def {
public:
    Ifc_Ellipse_Profile_Def() = default;
    explicit Ifc_Ellipse_Profile_Def(const Step_Entity& record);

    void make_outline() override;
    void get_parameters(Ifc_Parameter_Map& map) override;
    int outer_point_count() override;
    OpenGL::Vector3d outer_point(int index) override;
    double area() override;
    double perimeter() override;

    // Half axes: 30 and 20 describe an ellipse 60 wide and 40 high, with an area of pi * 600,
    // about 1885.
    double SemiAxis1 = 0;
    double SemiAxis2 = 0;
};
