/*
 * Turns STEP coordinate lists into arrays of 2D or 3D points, and stores the 3D list in the model
 * cache. The constructors go through the nested lists with coordinate, which relies on
 * step_param_real to make a number of whatever parameter it finds. Both classes hand points out
 * through point as 3D vectors, so callers need not know which kind of list they hold.
 */
#include "model/ifc_point_lists.h"

#include "model/ifc_curves.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"
#include "step/step_param.h"

// Accepts an integer as well, so a coordinate written as 5 gives 5.0. A null parameter or another
// form gives 0.
double step_param_real(const Step_Param* param) {
    if (param == nullptr) return 0;
    switch (payload_form(param->tag)) {
    case Payload_Form::real:
        return param->payload.real;
    case Payload_Form::int32:
        return param->payload.integer;
    default:
        return 0;
    }
}

// Stricter than step_param_real: a real is not rounded but gives 0.
int32_t step_param_integer(const Step_Param* param) {
    if (param == nullptr || payload_form(param->tag) != Payload_Form::int32) return 0;
    return param->payload.integer;
}

namespace {

// A missing inner list, or one whose item comes back null, counts as 0.
double coordinate(const Step_Param* inner, uint32_t k) {
    return inner == nullptr ? 0 : step_param_real(inner->item(k));
}

} // namespace

Ifc_Cartesian_Point_List_2D::Ifc_Cartesian_Point_List_2D(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = geometric_item_kind;
    const uint32_t count = record.list_count(0);
    // Each list item adds a point, even a malformed one, so later points keep their index in the
    // STEP list.
    for (uint32_t i = 0; i < count; ++i) {
        const Step_Param* inner = record.list_item(0, i);
        CoordList.add(OpenGL::Vector2d(coordinate(inner, 0), coordinate(inner, 1)));
    }
}

// The point (3, 4) comes back as (3, 4, 0). An index past the end gives the origin, which a caller
// can't tell from a real point there.
OpenGL::Vector3d Ifc_Cartesian_Point_List_2D::point(uint32_t k) const {
    if (k >= CoordList.count()) return OpenGL::Vector3d(0, 0, 0);
    return OpenGL::Vector3d(CoordList[k].x, CoordList[k].y, 0);
}

Ifc_Cartesian_Point_List_3D::Ifc_Cartesian_Point_List_3D() {
    item_kind = geometric_item_kind;
}

Ifc_Cartesian_Point_List_3D::Ifc_Cartesian_Point_List_3D(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = geometric_item_kind;
    const uint32_t count = record.list_count(0);
    for (uint32_t i = 0; i < count; ++i) {
        const Step_Param* inner = record.list_item(0, i);
        CoordList.add(OpenGL::Vector3d(coordinate(inner, 0), coordinate(inner, 1), coordinate(inner, 2)));
    }
}

OpenGL::Vector3d Ifc_Cartesian_Point_List_3D::point(uint32_t k) const {
    if (k >= CoordList.count()) return OpenGL::Vector3d(0, 0, 0);
    return CoordList[k];
}

void Ifc_Cartesian_Point_List_3D::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    KvBuff block;
    // The count goes first because read_cache needs it to know how many triples follow; two points
    // give a count of 2 and six doubles.
    block.write_uint(CoordList.count());
    for (const OpenGL::Vector3d& p : CoordList) {
        block.write_double(p.x);
        block.write_double(p.y);
        block.write_double(p.z);
    }
    record.write_buffer(block);
}

void Ifc_Cartesian_Point_List_3D::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    if (!record.read_buffer(scratch)) return;
    const uint32_t count = scratch.read_uint();
    // Each point is read before it is added, so a lying count ends at the data's end.
    for (uint32_t i = 0; i < count; ++i) {
        // Separate locals fix the reading order, which C++ doesn't do for the arguments of a call.
        const double x = scratch.read_double();
        const double y = scratch.read_double();
        const double z = scratch.read_double();
        CoordList.add(OpenGL::Vector3d(x, y, z));
    }
}
