// Grids with their axes, and annotations: products whose geometry is lines and tags.
#pragma once

#include "core/dptr_vct.h"
#include "model/product/ifc_product.h"

class Ifc_Curve;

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
