#include "model/product/ifc_grids.h"

#include "model/core/ifc_curves.h"
#include "model/geometry/ifc_curve_lines.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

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
    for (auto* axes : {&UAxes, &VAxes, &WAxes})
        for (Ifc_Grid_Axis* axis : *axes)
            if (axis != nullptr && axis->part_of == nullptr) axis->part_of = this;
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

// ---------------------------------------------------------------- grid placements

namespace {

// At most this many points of an axis's line are tried for a crossing (grid axes are lines of
// two points, arcs of a few dozen).
constexpr std::size_t max_axis_points = 256;

// The axis's line in the grid's plane, in the axis's own sense, moved sideways by the offset
// (to the left of that sense): its points' x and y, the pre-pass's coordinate offset given
// back as placements give it back to their locations. Empty without a line.
std::vector<OpenGL::Vector2d> offset_axis_line(const Ifc_Grid_Axis* axis, double offset) {
    std::vector<OpenGL::Vector2d> points;
    Ifc_Curve* curve = drawable_curve(axis);
    if (curve == nullptr) return points;
    const int count = curve->point_count();
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const OpenGL::Vector3d p = curve->point(i) + coordinate_offset;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
        if (points.empty() || points.back().x != p.x || points.back().y != p.y) points.emplace_back(p.x, p.y);
    }
    if (axis->SameSense == 0) std::reverse(points.begin(), points.end());
    // A line of thousands of points is walked in steps: every pair of segments of two axes is
    // tried for their crossing.
    if (points.size() > max_axis_points) {
        std::vector<OpenGL::Vector2d> fewer;
        const std::size_t step = (points.size() + max_axis_points - 2) / (max_axis_points - 1);
        for (std::size_t i = 0; i < points.size(); i += step)
            fewer.push_back(points[i]);
        if (fewer.back().x != points.back().x || fewer.back().y != points.back().y)
            fewer.push_back(points.back());
        points.swap(fewer);
    }
    if (points.size() < 2 || offset == 0) return points;
    // Each segment moved along its own left normal; the crossing is searched segment by segment.
    std::vector<OpenGL::Vector2d> moved;
    moved.reserve(2 * (points.size() - 1));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        const double length = std::hypot(dx, dy);
        if (!(length > 0)) continue;
        const double nx = -dy / length * offset, ny = dx / length * offset;
        moved.emplace_back(points[i].x + nx, points[i].y + ny);
        moved.emplace_back(points[i + 1].x + nx, points[i + 1].y + ny);
    }
    return moved;
}

// Segment k of a line as offset_axis_line gives it: consecutive points, or pairs when moved.
std::size_t segment_count(const std::vector<OpenGL::Vector2d>& line, bool moved) {
    if (line.size() < 2) return 0;
    return moved ? line.size() / 2 : line.size() - 1;
}

std::pair<OpenGL::Vector2d, OpenGL::Vector2d> segment(const std::vector<OpenGL::Vector2d>& line, bool moved,
                                                      std::size_t k) {
    return moved ? std::pair{line[2 * k], line[2 * k + 1]} : std::pair{line[k], line[k + 1]};
}

// The direction (x, y) of unit length into out; out is left as it is for a zero direction or one
// beyond a double (two crossings 1E300 apart are still a direction).
void unit_in_plane(double x, double y, OpenGL::Vector3d& out) {
    const double largest = std::max(std::fabs(x), std::fabs(y));
    if (!(largest > 0) || !std::isfinite(largest)) return;
    x /= largest;
    y /= largest;
    const double length = std::hypot(x, y);
    out = OpenGL::Vector3d(x / length, y / length, 0);
}

// Nested grid placements (a grid placed at a crossing of another grid's axes) deeper than this
// are a loop: the chain stops there.
constexpr int max_grid_nesting = 16;
thread_local int grid_nesting = 0;

} // namespace

Ifc_Virtual_Grid_Intersection::Ifc_Virtual_Grid_Intersection(const Step_Entity& record) : Ifc_Node(record) {
    read_reference_list(record, 0, IntersectingAxes, true);
    const uint32_t offsets = std::min<uint32_t>(record.list_count(1), 3);
    for (uint32_t j = 0; j < offsets; ++j) {
        const double d = record.get_list_real(1, j);
        OffsetDistances[j] = std::isfinite(d) ? d : 0;
        if (!std::isfinite(d)) offsets_finite = false;
    }
}

bool Ifc_Virtual_Grid_Intersection::numbers_finite() const {
    if (!offsets_finite) return false;
    for (uint32_t k = 0; k < std::min<uint32_t>(IntersectingAxes.count(), 2); ++k) {
        Ifc_Curve* curve = drawable_curve(IntersectingAxes[k]);
        if (curve == nullptr) continue;
        for (int i = 0; i < curve->point_count(); ++i)
            if (!OpenGL::is_finite_vector(curve->point(i))) return false;
    }
    return true;
}

void Ifc_Virtual_Grid_Intersection::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(IntersectingAxes, target, source);
    Ifc_Node::renumber(target, source);
}

bool Ifc_Virtual_Grid_Intersection::crossing(OpenGL::Vector3d& point,
                                             OpenGL::Vector3d& first_direction) const {
    if (IntersectingAxes.count() < 2) return false;
    const std::vector<OpenGL::Vector2d> a = offset_axis_line(IntersectingAxes[0], OffsetDistances[0]);
    const std::vector<OpenGL::Vector2d> b = offset_axis_line(IntersectingAxes[1], OffsetDistances[1]);
    const bool a_moved = OffsetDistances[0] != 0, b_moved = OffsetDistances[1] != 0;
    // The pair of segments that cross, or whose lines cross nearest to both (straight axes drawn
    // short of each other cross on their lines beyond their ends).
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < segment_count(a, a_moved); ++i) {
        const auto [p0, p1] = segment(a, a_moved, i);
        const double ax = p1.x - p0.x, ay = p1.y - p0.y, a_length = std::hypot(ax, ay);
        for (std::size_t j = 0; j < segment_count(b, b_moved); ++j) {
            const auto [q0, q1] = segment(b, b_moved, j);
            const double bx = q1.x - q0.x, by = q1.y - q0.y, b_length = std::hypot(bx, by);
            const double denominator = ax * by - ay * bx;
            if (!(std::fabs(denominator) > 1e-9 * a_length * b_length)) continue;
            const double wx = q0.x - p0.x, wy = q0.y - p0.y;
            const double t = (wx * by - wy * bx) / denominator, u = (wx * ay - wy * ax) / denominator;
            const double beyond =
                std::max({0.0, -t, t - 1}) * a_length + std::max({0.0, -u, u - 1}) * b_length;
            if (!(beyond < best)) continue;
            best = beyond;
            point = OpenGL::Vector3d(p0.x + t * ax, p0.y + t * ay, OffsetDistances[2]);
            first_direction = OpenGL::Vector3d(ax / a_length, ay / a_length, 0);
        }
    }
    return std::isfinite(best) && std::isfinite(point.x) && std::isfinite(point.y);
}

Ifc_Grid_Placement::Ifc_Grid_Placement(const Step_Entity& record) : Ifc_Object_Placement(record) {
    // From IFC4X2 on the placement relative to comes first.
    const uint32_t first = current_schema > 3 ? 1 : 0;
    PlacementLocation = referenced_as<Ifc_Virtual_Grid_Intersection>(record, first);
    PlacementRefDirection = entity_of_attribute(record, first + 1);
}

void Ifc_Grid_Placement::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(PlacementLocation, target, source);
    renumber_entity(PlacementRefDirection, target, source);
    Ifc_Object_Placement::renumber(target, source);
}

void Ifc_Grid_Placement::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    if (!matrix_computed()) {
        OpenGL::Matrix m;
        get_matrix(m);
    }
    Ifc_Object_Placement::write_cache(record, scratch, file);
}

void Ifc_Grid_Placement::apply_relative_placement(OpenGL::Matrix& matrix) const {
    OpenGL::Vector3d origin, x_direction;
    // A crossing of axes, or a direction, of numbers past what a double holds places the object at
    // no finite place, where it is named, not at the grid's origin or turned otherwise.
    const auto* towards_crossing = dynamic_cast<const Ifc_Virtual_Grid_Intersection*>(PlacementRefDirection);
    const auto* towards_direction = dynamic_cast<const Ifc_Direction*>(PlacementRefDirection);
    if ((PlacementLocation != nullptr && !PlacementLocation->numbers_finite()) ||
        (towards_crossing != nullptr && !towards_crossing->numbers_finite()) ||
        (towards_direction != nullptr &&
         !(std::isfinite(towards_direction->ratios.x) && std::isfinite(towards_direction->ratios.y)))) {
        const double none = std::nan("");
        matrix.translate(none, none, none);
        return;
    }
    if (PlacementLocation == nullptr || !PlacementLocation->crossing(origin, x_direction)) return;
    if (const auto* direction = dynamic_cast<const Ifc_Direction*>(PlacementRefDirection)) {
        unit_in_plane(direction->ratios.x, direction->ratios.y, x_direction);
    } else if (const auto* towards =
                   dynamic_cast<const Ifc_Virtual_Grid_Intersection*>(PlacementRefDirection)) {
        OpenGL::Vector3d second, unused;
        if (towards->crossing(second, unused))
            unit_in_plane(second.x - origin.x, second.y - origin.y, x_direction);
    }
    matrix.translate(origin.x, origin.y, origin.z);
    matrix.multiply_placement_axes(OpenGL::Vector3d(0, 0, 1), x_direction);
}

void Ifc_Grid_Placement::apply_placement_chain(OpenGL::Matrix& matrix) const {
    Ifc_Object_Placement* base = PlacementRelTo;
    if (PlacementLocation != nullptr && !PlacementLocation->IntersectingAxes.empty()) {
        const Ifc_Grid_Axis* axis = PlacementLocation->IntersectingAxes[0];
        if (axis != nullptr && axis->part_of != nullptr) base = axis->part_of->ObjectPlacement;
    }
    if (base == nullptr || base == this || grid_nesting >= max_grid_nesting) return;
    ++grid_nesting;
    OpenGL::Matrix chain;
    base->get_matrix(chain);
    --grid_nesting;
    matrix.multiply(chain);
}
