/*
 * Sorts the representations of a product record into shapes and axes, and carries them through
 * renumbering and the cache. The constructor resolves the references and fills both lists, and
 * renumbering covers both. The cache block holds the name, the description and the ids of the
 * shapes only, so reading it leaves the axes untouched.
 */
#include "model/product/ifc_product_representation.h"

#include "model/geometry/ifc_representations.h"
#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

#include <string_view>

namespace {

// "Axis" in any case.
bool is_axis(Pooled_Text identifier) {
    // A representation without an identifier therefore lands among the shapes.
    if (identifier == nullptr) return false;
    const std::u16string_view text(identifier);
    // Keeps the indexing below in range and rejects longer names: "Axis2D" has six characters and
    // counts as a shape.
    if (text.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Only A to Z are folded: 'X' (88) becomes 'x' (120).
        const char16_t c = text[i] >= u'A' && text[i] <= u'Z' ? static_cast<char16_t>(text[i] + 32) : text[i];
        if (c != u"axis"[i]) return false;
    }
    return true;
}

} // namespace

Ifc_Product_Representation::Ifc_Product_Representation(const Step_Entity& record) : Ifc_Node(record) {
    name = pooled_or_null(record.get_string(0));
    description = pooled_or_null(record.get_string(1));
    for (uint32_t j = 0; j < record.list_count(2); ++j) {
        auto* r = entity_of_step_id_as<Ifc_Representation>(record.get_list_reference_id(2, j));
        if (r == nullptr) continue;
        (is_axis(r->RepresentationIdentifier) ? axes : shapes).add(r);
    }
    // A representation given again draws the same shape in the same place again and, for an
    // opening, cuts its wall again.
    drop_repeated_entities(shapes);
    drop_repeated_entities(axes);
}

void Ifc_Product_Representation::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(shapes, target, source);
    renumber_items(axes, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Product_Representation::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_item_records(shapes, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // read_cache takes these fields back in the same order, so a change here needs the same change
    // there.
    block.write_wstr(name);
    block.write_wstr(description);
    write_item_ids(shapes, block);
    record.write_buffer(block);
}

void Ifc_Product_Representation::read_cache(KvBuff& record, KvBuff& scratch) {
    // The base part was written to the record first, so it has to be read before this block.
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    name = read_interned_wstr(scratch);
    description = read_interned_wstr(scratch);
    read_item_ids(shapes, scratch);
}

Ifc_Material_Definition_Representation::Ifc_Material_Definition_Representation(const Step_Entity& record)
    : Ifc_Product_Representation(record) {
    // The base constructor reads attributes 0 to 2; the material follows them.
    RepresentedMaterial = entity_of_attribute(record, 3);
}
