// IFC4X3 alignment layouts: the nested horizontal, vertical and cant layout
// products, their segments, and the semantic design parameters from which the
// horizontal position and the vertical height at a distance are computed.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/product_area.h"
#include "model/product/ifc_product.h"

#include <cstdint>

class Ifc_Cartesian_Point;

class Ifc_Alignment_Parameter_Segment : public Ifc_Node {
public:
    Ifc_Alignment_Parameter_Segment() = default;
    explicit Ifc_Alignment_Parameter_Segment(const Step_Entity& record);

    Pooled_Text StartTag = nullptr;
    Pooled_Text EndTag = nullptr;
    int16_t PredefinedType = -1;
};

class Ifc_Alignment_Horizontal_Segment : public Ifc_Alignment_Parameter_Segment {
public:
    Ifc_Alignment_Horizontal_Segment() = default;
    explicit Ifc_Alignment_Horizontal_Segment(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The position at the local distance u; false for types without a formula, a
    // missing start point, and a clothoid whose constant is 0.
    bool position_at(double u, OpenGL::Vector3d& out) const;
    // The sampling step inside the segment; DBL_MAX for types without one.
    double step_length() const;

    Ifc_Cartesian_Point* StartPoint = nullptr;
    double StartDirection = 0;
    double StartRadiusOfCurvature = 0;
    double EndRadiusOfCurvature = 0;
    double SegmentLength = 0;
    Optional_Number GravityCenterLineHeight;
};

class Ifc_Alignment_Vertical_Segment : public Ifc_Alignment_Parameter_Segment {
public:
    Ifc_Alignment_Vertical_Segment() = default;
    explicit Ifc_Alignment_Vertical_Segment(const Step_Entity& record);

    // The height at the local distance u; false for types without a formula and
    // for points outside a vertical arc's circle.
    bool height_at(double u, double& z) const;
    double step_length() const;

    double StartDistAlong = 0;
    double HorizontalLength = 0;
    double StartHeight = 0;
    double StartGradient = 0;
    double EndGradient = 0;
    Optional_Number RadiusOfCurvature;
};

class Ifc_Alignment_Cant_Segment : public Ifc_Alignment_Parameter_Segment {
public:
    Ifc_Alignment_Cant_Segment() = default;
    explicit Ifc_Alignment_Cant_Segment(const Step_Entity& record);

    double StartDistAlong = 0;
    double HorizontalLength = 0;
    double StartCantLeft = 0;
    Optional_Number EndCantLeft;
    double StartCantRight = 0;
    Optional_Number EndCantRight;
};

class Ifc_Alignment_Segment : public Ifc_Product {
public:
    Ifc_Alignment_Segment() = default;
    explicit Ifc_Alignment_Segment(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    // Null when absent or of another class; the layouts skip such segments.
    Ifc_Alignment_Parameter_Segment* DesignParameters = nullptr;
};

// Where a walk of growing distances stands in a layout's segments: every segment before index
// was passed over at distance, as it is at any larger distance, and start is what the segments
// before index add up to (for the layouts that add up their lengths). A station walk that looked
// from the first segment at every station took the square of the segments' count. One cursor
// serves one function of one layout; a smaller distance than the last starts from the first
// segment again.
struct Layout_Cursor {
    uint32_t index = 0;
    double start = 0;
    double distance = 0;
    bool used = false;

    // The first segment to look at for distance x (0 without a cursor), start set to what the
    // segments before it add up to.
    static uint32_t resume(const Layout_Cursor* cursor, double x, double& start) {
        start = 0;
        if (cursor == nullptr || !cursor->used || !(x >= cursor->distance)) return 0;
        start = cursor->start;
        return cursor->index;
    }
    static void remember(Layout_Cursor* cursor, double x, uint32_t index, double start) {
        if (cursor != nullptr) *cursor = Layout_Cursor{index, start, x, true};
    }
};

class Ifc_Alignment_Horizontal : public Ifc_Product {
public:
    Ifc_Alignment_Horizontal() = default;
    explicit Ifc_Alignment_Horizontal(const Step_Entity& record) : Ifc_Product(record) {}

    // True and the point at distance x; a distance past the end is evaluated on the
    // last segment. False when no segment applies, the point then unchanged.
    bool point_at_distance(double x, OpenGL::Vector3d& point, Layout_Cursor* cursor = nullptr) const;
    // The length to the next sampling place; DBL_MAX past the end.
    double next_step_length(double x, Layout_Cursor* cursor = nullptr) const;

    // Filled by the nesting relationship, in its order; neither the list nor the
    // segments' design parameters are part of the model cache.
    Dptr_vct<Ifc_Alignment_Segment*> segments;
};

class Ifc_Alignment_Vertical : public Ifc_Product {
public:
    Ifc_Alignment_Vertical() = default;
    explicit Ifc_Alignment_Vertical(const Step_Entity& record) : Ifc_Product(record) {}

    // True and the point's z set to the height at x; false in gaps, past the end and
    // for types without a formula.
    bool height_at(double x, OpenGL::Vector3d& point, Layout_Cursor* cursor = nullptr) const;
    double next_step_length(double x, Layout_Cursor* cursor = nullptr) const;

    // Filled by the nesting relationship, in its order; neither the list nor the
    // segments' design parameters are part of the model cache.
    Dptr_vct<Ifc_Alignment_Segment*> segments;
};

class Ifc_Alignment_Cant : public Ifc_Product {
public:
    Ifc_Alignment_Cant() = default;
    explicit Ifc_Alignment_Cant(const Step_Entity& record);

    double RailHeadDistance = 0;
    Dptr_vct<Ifc_Alignment_Segment*> segments;
};
