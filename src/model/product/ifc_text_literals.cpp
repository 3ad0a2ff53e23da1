/*
 * Reads text literals and their extents from STEP records, keeps literals and extents in the
 * binary cache, and turns a literal into a placed text for display. The placement is a separate
 * entity, written ahead of the literal and stored in its block by id. Cache blocks are read in the
 * order in which they were written, after the base class has read its part.
 */
#include "model/product/ifc_text_literals.h"

#include "model/core/ifc_placements.h"
#include "model/product/text_object.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "platform/unicode_string.h"
#include "step/step_entity.h"

#include <cstring>

namespace {

void normalise(OpenGL::Vector3d& v) {
    // A zero vector is left as it is, which avoids a division by zero.
    const double length = v.length();
    if (length > 0) v = OpenGL::Vector3d(v.x / length, v.y / length, v.z / length);
}

} // namespace

Ifc_Planar_Extent::Ifc_Planar_Extent(const Step_Entity& record) : Ifc_Node(record) {
    SizeInX = record.get_real(0);
    SizeInY = record.get_real(1);
}

void Ifc_Planar_Extent::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_double(SizeInX);
    block.write_double(SizeInY);
    record.write_buffer(block);
}

void Ifc_Planar_Extent::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    SizeInX = scratch.read_double();
    SizeInY = scratch.read_double();
}

Ifc_Text_Literal::Ifc_Text_Literal(const Step_Entity& record) : Ifc_Geometric_Representation_Item(record) {
    Literal = pooled_or_null(record.get_string(0));
    Placement = referenced_as<Ifc_Placement>(record, 1);
    Path = record.get_enum(2);
}

void Ifc_Text_Literal::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Placement, target, source);
    Ifc_Geometric_Representation_Item::renumber(target, source);
}

void Ifc_Text_Literal::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Placement, scratch, file);
    Ifc_Geometric_Representation_Item::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(Literal);
    block.write_uint(cache_id_of(Placement));
    block.write_short(Path);
    record.write_buffer(block);
}

void Ifc_Text_Literal::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Geometric_Representation_Item::read_cache(record, scratch);
    record.read_buffer(scratch);
    // An empty block leaves the literal, placement and path at their defaults.
    if (scratch.remaining() == 0) return;
    Literal = read_interned_wstr(scratch);
    Placement = cached_entity_as<Ifc_Placement>(scratch.read_uint_or(0));
    // The short comes back unsigned, and the cast restores its sign: -1 is read as 65535 and
    // becomes -1 again.
    Path = static_cast<int16_t>(scratch.read_ushort());
}

bool Ifc_Text_Literal::text_frame(TextObject& out) {
    OpenGL::Matrix m;
    if (Placement != nullptr) Placement->apply_to_matrix(m);
    // The origin is transformed as a point and the axes as directions, so translation affects the
    // position alone. The axes are normalised afterwards because the matrix may change their
    // length.
    OpenGL::Vector3d position(0, 0, 0), x(1, 0, 0), z(0, 0, 1);
    m.transform_point(position);
    m.transform_direction(x);
    m.transform_direction(z);
    normalise(x);
    normalise(z);
    out.position = position;
    out.x_direction = x;
    out.z_direction = z;
    out.text = Literal != nullptr ? UnicodeString(Literal).to_utf8() : std::string();
    out.colour = explicit_colour.colour;
    return true;
}

// The order is row by row, so index / 3 is the row and index % 3 the column: "bottom-left" is 6,
// row 2 and column 0.
const char16_t* const box_alignment_texts[9] = {u"top-left",    u"top-middle",    u"top-right",
                                                u"middle-left", u"center",        u"middle-right",
                                                u"bottom-left", u"bottom-middle", u"bottom-right"};

// The match is exact, including case. Null and unknown texts give -1, so the result must be
// checked before it indexes the table.
int box_alignment_index(const char16_t* text) {
    if (text == nullptr) return -1;
    const std::u16string_view value(text);
    for (int i = 0; i < 9; ++i)
        if (value == box_alignment_texts[i]) return i;
    return -1;
}

Ifc_Text_Literal_With_Extent::Ifc_Text_Literal_With_Extent(const Step_Entity& record)
    : Ifc_Text_Literal(record) {
    Extent = referenced_as<Ifc_Planar_Extent>(record, 3);
    BoxAlignment = static_cast<int16_t>(box_alignment_index(record.get_string_ptr(4)));
}

void Ifc_Text_Literal_With_Extent::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // The base method tests visited again, so this override must not set the flag itself;
    // otherwise the base would return early and the Placement would not be renumbered.
    if (visited) return;
    renumber_entity(Extent, target, source);
    Ifc_Text_Literal::renumber(target, source);
}
