#include "model/product/ifc_grids.h"

#include "model/geometry/ifc_curve_lines.h"
#include "model/core/ifc_curves.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

namespace {

// The axis's curve when it has a line to draw; its points are built first.
Ifc_Curve* drawable_curve(const Ifc_Grid_Axis* axis) {
    Ifc_Curve* curve = axis != nullptr ? axis->AxisCurve : nullptr;
    if (curve == nullptr) return nullptr;
    curve->build_mesh();
    return curve->point_count() > 1 ? curve : nullptr;
}

void draw_axis_curve(Ifc_Curve& curve, const OpenGL::Matrix& matrix) {
    // Curves with a drawing of their own (composite curves, splines) use it; the rest are
    // drawn as a strip through their points.
    if (curve.has_line_geometry())
        curve.draw_lines(matrix);
    else
        draw_curve_lines(curve, matrix);
}

} // namespace

Ifc_Grid_Axis::Ifc_Grid_Axis(const Step_Entity& record) : Ifc_Node(record) {
    AxisTag = pooled_or_null(record.get_string(0));
    AxisCurve = referenced_as<Ifc_Curve>(record, 1);
    SameSense = record.get_boolean(2);
}

void Ifc_Grid_Axis::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(AxisCurve, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Grid_Axis::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    if (AxisCurve != nullptr) {
        // As in representations, the curve is kept as its points under the generic curve
        // code: the cache can make no curve of another class again.
        AxisCurve->build_mesh();
        AxisCurve->type_code = curve_item_kind;
    }
    write_referenced_entity(AxisCurve, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_counted_wstr(AxisTag);
    block.write_uint(cache_id_of(AxisCurve));
    record.write_buffer(block);
}

void Ifc_Grid_Axis::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    AxisTag = read_pooled_text(scratch);
    AxisCurve = cached_entity_as<Ifc_Curve>(scratch.read_uint_or(0));
}

Ifc_Grid::Ifc_Grid(const Step_Entity& record) : Ifc_Product(record) {
    read_reference_list(record, 7, UAxes);
    read_reference_list(record, 8, VAxes);
    read_reference_list(record, 9, WAxes);
    PredefinedType = record.get_enum(10);
}

void Ifc_Grid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        renumber_items(*axes, target, source);
    Ifc_Product::renumber(target, source);
}

void Ifc_Grid::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        write_item_records(*axes, scratch, file);
    Ifc_Product::write_cache(record, scratch, file);
    Kv_Record_Block block;
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        write_item_ids(*axes, block);
    record.write_buffer(block);
}

void Ifc_Grid::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Product::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        read_item_ids(*axes, scratch);
}

Ifc_Annotation::Ifc_Annotation(const Step_Entity& record) : Ifc_Product(record) {
    PredefinedType = record.get_enum(7);
}

void Ifc_Grid::build_render_records() {
    Ifc_Product::build_render_records();
    OpenGL::Matrix placement;
    get_model_matrix(placement);
    compile_axis_lists(placement);
    needs_rebuild = 0;
}

void Ifc_Grid::compile_axis_lists(const OpenGL::Matrix& placement) {
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        for (Ifc_Grid_Axis* axis : *axes) {
            Ifc_Curve* curve = drawable_curve(axis);
            if (curve == nullptr) continue;
            Render_Record record;
            record.base_colour = curve->explicit_colour.colour;
            record.draw_weight = 1;
            // Grid lines are no mesh edges: the edges switch of the view leaves them drawn.
            record.mesh_flag = 1;
            // Far out (a grid placed by map coordinates) the points are given relative to the
            // axis's first one, placed and rounded to whole units, in double precision.
            record.origin = OpenGL::render_origin_near(placement.transformed_point(curve->point(0)));
            OpenGL::Matrix local;
            local.translate(-record.origin.x, -record.origin.y, -record.origin.z);
            local.multiply(placement);
            const OpenGL::Matrix& drawn = OpenGL::is_zero_vector(record.origin) ? placement : local;
            if (display_list_compiler != nullptr)
                record.line_list =
                    display_list_compiler->compile_list([curve, &drawn] { draw_axis_curve(*curve, drawn); });
            solid_records.push_back(record);
        }
}

void Ifc_Grid::draw_axes(Frame_Text_Drawer& renderer) {
    OpenGL::Matrix placement;
    get_model_matrix(placement);
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        for (Ifc_Grid_Axis* axis : *axes) {
            Ifc_Curve* curve = drawable_curve(axis);
            if (curve == nullptr) continue;
            const char16_t* tag = axis->AxisTag != nullptr ? axis->AxisTag : u"";
            renderer.draw_text_at(placement.transformed_point(curve->point(0)), tag);
            renderer.draw_text_at(placement.transformed_point(curve->point(curve->point_count() - 1)), tag);
        }
}
