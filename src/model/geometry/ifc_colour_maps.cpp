/*
 * Turns STEP colour records into byte colours and per-face colour indices, and saves and restores
 * both through the cache. A map holds a pointer to its colour list and, when built from a record,
 * hooks itself onto the face set it colours. Each write_cache and its read_cache form a pair:
 * fields carry no tags, so both must keep the same order and widths.
 */
#include "model/geometry/ifc_colour_maps.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_point_lists.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"
#include "step/step_param.h"

#include <cmath>

namespace {

// Ratio times 255 truncated, kept inside a byte for ratios outside [0, 1].
uint8_t channel(double ratio) {
    const double v = std::trunc(ratio * 255);
    // Written as a negated test so that NaN also gives 0 and never reaches the cast. A ratio of
    // 0.5 gives 127.5, cut to 127.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

} // namespace

Ifc_Colour_Rgb_List::Ifc_Colour_Rgb_List(const Step_Entity& record) : Ifc_Node(record) {
    const uint32_t count = record.list_count(0);
    for (uint32_t i = 0; i < count; ++i) {
        const Step_Param* rgb = record.list_item(0, i);
        // A null list item becomes black instead of being skipped, so later colours keep their
        // positions for the indices that point at them.
        const auto at = [rgb](uint32_t k) { return rgb == nullptr ? 0.0 : step_param_real(rgb->item(k)); };
        ColourList.add(OpenGL::Color{channel(at(0)), channel(at(1)), channel(at(2)), 255});
    }
}

void Ifc_Colour_Rgb_List::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_int(static_cast<int32_t>(ColourList.count()));
    for (const OpenGL::Color& c : ColourList) {
        block.write_byte(c.red);
        block.write_byte(c.green);
        block.write_byte(c.blue);
    }
    record.write_buffer(block);
}

void Ifc_Colour_Rgb_List::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    // Cleared before the block is read, so a record without one leaves an empty list, not old
    // colours.
    ColourList.clear();
    if (!record.read_buffer(scratch)) return;
    const int32_t count = scratch.read_int();
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t r = scratch.read_byte();
        const uint8_t g = scratch.read_byte();
        const uint8_t b = scratch.read_byte();
        ColourList.add(OpenGL::Color{r, g, b, 255});
    }
}

Ifc_Indexed_Colour_Map::Ifc_Indexed_Colour_Map(const Step_Entity& record) : Ifc_Presentation_Item(record) {
    if (record.is_set(1)) opacity = channel(record.get_real(1));
    Colours = referenced_as<Ifc_Colour_Rgb_List>(record, 2);
    const uint32_t count = record.list_count(3);
    for (uint32_t j = 0; j < count; ++j)
        ColourIndex.add(step_param_integer(record.list_item(3, j)) - 1);
    // Last: MappedTo may already be built, and may be reached again through us.
    if (auto* set = referenced_as<Ifc_Tessellated_Face_Set>(record, 0)) set->colour_map = this;
}

void Ifc_Indexed_Colour_Map::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Colours, target, source);
    Ifc_Presentation_Item::renumber(target, source);
}

void Ifc_Indexed_Colour_Map::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Colours, scratch, file);
    // Calls Ifc_Node directly, passing over Ifc_Presentation_Item; read_cache does the same, and
    // the two must change together.
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_byte(opacity);
    block.write_int(static_cast<int32_t>(ColourIndex.count()));
    for (int32_t index : ColourIndex)
        block.write_int(index);
    block.write_uint(cache_id_of(Colours));
    record.write_buffer(block);
}

void Ifc_Indexed_Colour_Map::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    ColourIndex.clear();
    // Without a block the indices are empty, while opacity and Colours keep the values they had.
    if (!record.read_buffer(scratch)) return;
    opacity = scratch.read_byte();
    // A zero or negative count adds no indices.
    const int32_t count = scratch.read_int();
    for (int32_t i = 0; i < count; ++i)
        ColourIndex.add(scratch.read_int());
    Colours = cached_entity_as<Ifc_Colour_Rgb_List>(scratch.read_uint());
}
