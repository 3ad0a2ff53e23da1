// Grids with their axes, and annotations: products whose geometry is lines and tags.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_placements.h"
#include "model/product/ifc_product.h"

class Ifc_Curve;
class Ifc_Grid;

class Ifc_Grid_Axis : public Ifc_Node {
public:
    Ifc_Grid_Axis() = default;
    explicit Ifc_Grid_Axis(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // AxisCurve first, as a plain curve with its points; block {AxisTag as counted text,
    // AxisCurve id}. SameSense is not kept.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return AxisTag; }

    Pooled_Text AxisTag = nullptr;
    Ifc_Curve* AxisCurve = nullptr;
    uint8_t SameSense = 1;
    // The grid that lists the axis (set by the grid; not kept in the cache).
    Ifc_Grid* part_of = nullptr;
};

// Where two grid axes, each moved sideways by its offset, cross: a point in the grid's
// coordinates, the third offset (if any) above the grid's plane.
class Ifc_Virtual_Grid_Intersection : public Ifc_Node {
public:
    Ifc_Virtual_Grid_Intersection() = default;
    explicit Ifc_Virtual_Grid_Intersection(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The crossing point and the first axis's direction there, in the grid's coordinates;
    // false when the axes are missing, have no line or run side by side.
    bool crossing(OpenGL::Vector3d& point, OpenGL::Vector3d& first_direction) const;
    // False when an offset or a point of the two axes' lines was read past what a double holds:
    // the crossing is at no finite place, not at the grid's origin.
    bool numbers_finite() const;

    Dptr_vct<Ifc_Grid_Axis*> IntersectingAxes;
    double OffsetDistances[3] = {0, 0, 0};
    bool offsets_finite = true;
};

// An object placed at a crossing of a grid's axes, in the grid's coordinate system: its x axis
// along the first axis there, along a direction given, or towards a second crossing.
class Ifc_Grid_Placement : public Ifc_Object_Placement {
public:
    Ifc_Grid_Placement() = default;
    explicit Ifc_Grid_Placement(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The matrix is computed first: the cache keeps the placement by its matrix alone.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void apply_relative_placement(OpenGL::Matrix& matrix) const override;
    // The chain of the grid the axes belong to (of PlacementRelTo when no grid lists them).
    void apply_placement_chain(OpenGL::Matrix& matrix) const override;

    Ifc_Virtual_Grid_Intersection* PlacementLocation = nullptr;
    Ifc_Node* PlacementRefDirection = nullptr; // an IfcDirection or an IfcVirtualGridIntersection
};

class Ifc_Grid : public Ifc_Product {
public:
    Ifc_Grid() = default;
    explicit Ifc_Grid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // Every axis first; block {count and ids of UAxes, of VAxes, of WAxes}.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The product's records, then one line record per axis (compile_axis_lists).
    void build_render_records() override;
    // One record per axis of U, V, W in order whose curve has two points or more: its lines
    // under the matrix compiled into one display list, the curve's colour as base colour.
    void compile_axis_lists(const OpenGL::Matrix& placement);
    // Each such axis's tag at the first and at the last point of its curve.
    void draw_axes(Frame_Text_Drawer& renderer);

    Dptr_vct<Ifc_Grid_Axis*> UAxes;
    Dptr_vct<Ifc_Grid_Axis*> VAxes;
    Dptr_vct<Ifc_Grid_Axis*> WAxes;
    int16_t PredefinedType = -1;
};

class Ifc_Annotation : public Ifc_Product {
public:
    Ifc_Annotation() = default;
    explicit Ifc_Annotation(const Step_Entity& record);

    int16_t PredefinedType = -1;
};
