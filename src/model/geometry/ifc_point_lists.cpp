/*
 * Reads numbers out of parsed STEP lists and builds the 2D and 3D point lists from them. A list
 * holds its numbers either as separate parameters or as one packed run of bytes, and
 * step_list_real and step_list_integer hide the difference, giving 0 for what is not a suitable
 * number. The points keep the order of the record, and the 3D list can also be written to the
 * model cache and read back.
 */
#include "model/geometry/ifc_point_lists.h"

#include "model/core/ifc_curves.h"
#include "model/geometry/tessellated_lists_ahead.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <cstring>

double step_param_real(const Step_Param* param) {
    if (param == nullptr) return 0;
    switch (payload_form(param->tag)) {
    case Payload_Form::real:
        return param->payload.real;
    // An integer is accepted where a real is expected, so a coordinate written as 5 reads as 5.0.
    case Payload_Form::int32:
        return param->payload.integer;
    default:
        return 0;
    }
}

// Stricter than step_param_real: a real gives 0 even when its value is whole, so 3.0 is not read
// as 3.
int32_t step_param_integer(const Step_Param* param) {
    if (param == nullptr || payload_form(param->tag) != Payload_Form::int32) return 0;
    return param->payload.integer;
}

double step_list_real(const Step_Param* list, uint32_t k) {
    if (list == nullptr) return 0;
    const unsigned char* bare = list->list_number_bytes();
    // Without packed bytes each item is a full parameter with its own tag, which decides how it is
    // read.
    if (bare == nullptr) return step_param_real(list->item(k));
    // A reference reads as no number, as step_param_real reads it.
    if (k >= list->list_size() || list->list_numbers() == List_Numbers::references) return 0;
    if (list->list_numbers() == List_Numbers::reals) {
        double value;
        // Copied bytewise, since the packed run need not be aligned for a double. Item 2 of a list
        // of reals starts at byte 16; k is widened first so that the product can't overflow 32
        // bits.
        std::memcpy(&value, bare + std::size_t{k} * sizeof value, sizeof value);
        return value;
    }
    // With references and reals dealt with, the items are four bytes wide, so item 2 starts at
    // byte 8; the value widens to double without loss.
    int32_t value;
    std::memcpy(&value, bare + std::size_t{k} * sizeof value, sizeof value);
    return value;
}

int32_t step_list_integer(const Step_Param* list, uint32_t k) {
    if (list == nullptr) return 0;
    const unsigned char* bare = list->list_number_bytes();
    if (bare == nullptr) return step_param_integer(list->item(k));
    // A real reads as no integer, as step_param_integer reads it.
    if (k >= list->list_size() || list->list_numbers() != List_Numbers::integers) return 0;
    int32_t value;
    std::memcpy(&value, bare + std::size_t{k} * sizeof value, sizeof value);
    return value;
}

namespace {

double coordinate(const Step_Param* inner, uint32_t k) {
    return step_list_real(inner, k);
}

} // namespace

Ifc_Cartesian_Point_List_2D::Ifc_Cartesian_Point_List_2D(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = geometric_item_kind;
    const uint32_t count = record.list_count(0);
    CoordList.grow(count);
    for (uint32_t i = 0; i < count; ++i) {
        const Step_Param* inner = record.list_item(0, i);
        // An item without numbers still adds a point, at the origin, so the points after it keep
        // their indexes.
        CoordList.add(OpenGL::Vector2d(coordinate(inner, 0), coordinate(inner, 1)));
    }
}

OpenGL::Vector3d Ifc_Cartesian_Point_List_2D::point(uint32_t k) const {
    // k counts from 0. An index past the end gives the origin, as does a negative one, which wraps
    // to a huge unsigned value.
    if (k >= CoordList.count()) return OpenGL::Vector3d(0, 0, 0);
    return OpenGL::Vector3d(CoordList[k].x, CoordList[k].y, 0);
}

Ifc_Cartesian_Point_List_3D::Ifc_Cartesian_Point_List_3D() {
    // Set here too, because read_cache fills an object that was made without a record.
    item_kind = geometric_item_kind;
}

Dptr_vct<OpenGL::Vector3d> read_points_3d(const Step_Entity& record) {
    Dptr_vct<OpenGL::Vector3d> points;
    const uint32_t count = record.list_count(0);
    points.grow(count); // grown by doubling, a list took up to twice its points
    for (uint32_t i = 0; i < count; ++i) {
        const Step_Param* inner = record.list_item(0, i);
        points.add(OpenGL::Vector3d(coordinate(inner, 0), coordinate(inner, 1), coordinate(inner, 2)));
    }
    return points;
}

Ifc_Cartesian_Point_List_3D::Ifc_Cartesian_Point_List_3D(const Step_Entity& record)
    : Ifc_Geometric_Representation_Item(record) {
    item_kind = geometric_item_kind;
    CoordList = points_read_ahead(record);
}

OpenGL::Vector3d Ifc_Cartesian_Point_List_3D::point(uint32_t k) const {
    if (k >= CoordList.count()) return OpenGL::Vector3d(0, 0, 0);
    return CoordList[k];
}

void Ifc_Cartesian_Point_List_3D::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    // The points follow the base class's part in a block of their own; read_cache must take the
    // two in the same order.
    Kv_Record_Block block;
    write_point_sequence(block, CoordList);
    record.write_buffer(block);
}

void Ifc_Cartesian_Point_List_3D::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    // Without a point block CoordList is left as it was.
    if (!record.read_buffer(scratch)) return;
    read_point_sequence(scratch, CoordList);
}
