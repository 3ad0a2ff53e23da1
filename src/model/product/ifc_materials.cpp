/*
 * Fills materials, material lists, layers, layer sets and layer-set usages from STEP records, and
 * stores the first four in the cache. A write_cache here puts the node part first and then one
 * block of fields, and the matching read_cache has to take the fields in exactly that order. An
 * entity that points to others writes their records ahead of its own and keeps only their ids in
 * its block. Materials and layers also own a tree node, which set_tree_node replaces and the
 * destructor frees.
 */
#include "model/product/ifc_materials.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/product/ifc_tree_node.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/ifc_type_registry.h"
#include "step/step_entity.h"

namespace {

// The leading byte tells the reader whether four channel bytes follow, so an unset colour takes
// that one byte alone: 0 when unset, but 1, 255, 0, 0, 255 for an opaque red.
void write_optional_colour(KvBuff& block, bool set, const OpenGL::Color& colour) {
    block.write_byte(set ? 1 : 0);
    if (!set) return;
    block.write_byte(colour.red);
    block.write_byte(colour.green);
    block.write_byte(colour.blue);
    block.write_byte(colour.alpha);
}

bool read_optional_colour(KvBuff& block, OpenGL::Color& colour) {
    // A block that ends before the flag counts as having no colour. The colour passed in is then
    // left untouched, so a new material keeps its default grey.
    if (block.read_byte_or(0) == 0) return false;
    colour.red = block.read_byte();
    colour.green = block.read_byte();
    colour.blue = block.read_byte();
    colour.alpha = block.read_byte();
    return true;
}

// The entity owns the node of its property sets; a second node handed in replaces it.
void replace_owned_node(Ifc_Tree_Node*& owned, Ifc_Tree_Node* node) {
    // Handing in the node already held must not delete it, since it would then be kept as a
    // dangling pointer. A null node simply deletes the old one.
    if (owned == node) return;
    delete owned;
    owned = node;
}

// An untyped logical is an enumeration literal of the file: F, T or U.
std::optional<bool> read_ventilated(const Step_Entity& record, uint32_t i) {
    const Step_Param* p = step_param_at(record.params, i);
    if (p == nullptr || p->tag == step_tag::unset) return false;
    if (p->tag == step_tag::logical || p->tag == step_tag::boolean) {
        // Byte 2 is the unknown state of a logical and has to be tested before the comparison with
        // 0, which would turn it into true.
        if (p->payload.byte == 2) return std::nullopt;
        return p->payload.byte != 0;
    }
    if (p->tag == step_tag::enumeration) {
        const std::string_view literal = ifc_enum_name(p->payload.enumeration);
        if (literal == "F") return false;
        if (literal == "T") return true;
    }
    // The literal U, other literals and parameters of another type all end here as unknown.
    return std::nullopt;
}

} // namespace

Ifc_Material::Ifc_Material(const Step_Entity& record) : Ifc_Material_Definition(record) {
    Name = pooled_or_null(record.get_string(0));
    // A record may hold the Name alone, so the later attributes are read only when the record is
    // long enough and otherwise stay null.
    if (record.param_count() > 1) Description = pooled_or_null(record.get_string(1));
    if (record.param_count() > 2) Category = pooled_or_null(record.get_string(2));
}

// As for objects: the nodes' entities may be freed already.
Ifc_Material::~Ifc_Material() {
    free_holder_node(tree_node_);
}

// Takes ownership of the node. The node held before is deleted, so pointers obtained earlier from
// get_tree_node must not be used after a different node is set.
bool Ifc_Material::set_tree_node(Ifc_Tree_Node* node) {
    replace_owned_node(tree_node_, node);
    return true;
}

// Description "Wall" with Category "Brick" gives "Wall(Brick)", and a null Description gives
// "(Brick)". With a null or empty Category the Description is returned as it is, possibly null.
Pooled_Text Ifc_Material::get_description() const {
    if (Category == nullptr || *Category == 0) return Description;
    UnicodeString text = UnicodeString(Description == nullptr ? u"" : Description) + u"(" + Category + u")";
    // The joined text is a local, so the returned pointer must come from the strings pool to
    // outlive the call. With no current pool the plain Description is returned instead.
    described_ = current_strings_pool != nullptr ? current_strings_pool->add(text) : Description;
    return described_;
}

void Ifc_Material::get_display_text(UnicodeString& out) const {
    out = UnicodeString(Name == nullptr ? u"" : Name);
}

void Ifc_Material::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(Name);
    block.write_wstr(Description);
    block.write_wstr(Category);
    write_optional_colour(block, colour_set, colour);
    record.write_buffer(block);
}

void Ifc_Material::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    // Moves the block into scratch; the fields below come from there and no longer from the
    // record.
    record.read_buffer(scratch);
    Name = read_interned_wstr(scratch);
    Description = read_interned_wstr(scratch);
    Category = read_interned_wstr(scratch);
    colour_set = read_optional_colour(scratch, colour);
}

Ifc_Material_List::Ifc_Material_List(const Step_Entity& record) : Ifc_Material_Definition(record) {
    material_kind = material_kind_list;
    read_reference_list(record, 0, Materials, true);
}

void Ifc_Material_List::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_items(Materials, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Material_List::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // This uses scratch for the materials' records, so it is done before the list's own part is
    // written; the block below then holds only their ids.
    write_item_records(Materials, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_int(static_cast<int32_t>(Materials.count()));
    for (Ifc_Material* material : Materials)
        block.write_int(static_cast<int32_t>(cache_id_of(material)));
    record.write_buffer(block);
}

void Ifc_Material_List::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    const uint32_t count = scratch.read_uint_or(0);
    // An id takes four bytes, so 10 bytes left allow a count of 2 and a count of 3 throws before
    // anything is added. Dividing the remainder, instead of multiplying the count, keeps a huge
    // count from wrapping round.
    if (count > scratch.remaining() / 4) throw KvReadException();
    for (uint32_t j = 0; j < count; ++j)
        Materials.add(cached_entity_as<Ifc_Material>(scratch.read_uint()));
}

// Null entries are skipped together with their separator, but a material without a name keeps its
// place: names A, none and B give "A; ; B".
void Ifc_Material_List::get_display_text(UnicodeString& out) const {
    out.clear();
    bool first = true;
    for (const Ifc_Material* material : Materials) {
        if (material == nullptr) continue;
        if (!first) out += UnicodeString(u"; ");
        first = false;
        if (material->Name != nullptr) out += UnicodeString(material->Name);
    }
}

Ifc_Material_Layer::Ifc_Material_Layer(const Step_Entity& record) : Ifc_Material_Definition(record) {
    material_kind = material_kind_layer;
    Material = referenced_as<Ifc_Material>(record, 0);
    // The name is held beside the pointer, so the display text needs no Material; the cache stores
    // it as a field of its own.
    if (Material != nullptr) material_name = Material->Name;
    LayerThickness = record.get_optional_real(1);
    IsVentilated = read_ventilated(record, 2);
    Name = pooled_or_null(record.get_string(3));
    Description = pooled_or_null(record.get_string(4));
    Category = pooled_or_null(record.get_string(5));
    Priority = record.get_optional_integer(6);
}

Ifc_Material_Layer::~Ifc_Material_Layer() {
    free_holder_node(tree_node_);
}

bool Ifc_Material_Layer::set_tree_node(Ifc_Tree_Node* node) {
    replace_owned_node(tree_node_, node);
    return true;
}

void Ifc_Material_Layer::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_entity(Material, target, source);
    Ifc_Node::renumber(target, source);
}

double Ifc_Material_Layer::get_thickness() const {
    // LayerThickness stays in the file's unit and is scaled at the call: 200 with a scale of 0.001
    // gives 0.2.
    return LayerThickness.value_or(0) * current_length_scale;
}

void Ifc_Material_Layer::get_display_text(UnicodeString& out) const {
    out = UnicodeString(material_name == nullptr ? u"" : material_name);
}

void Ifc_Material_Layer::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(Material, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(material_name);
    // The block has no flags for unset values: a missing thickness is written as 0 and an unknown
    // ventilation as 0. After read_cache both optionals therefore hold a value, 0 and false.
    block.write_double(LayerThickness.value_or(0));
    block.write_byte(IsVentilated.value_or(false) ? 1 : 0);
    block.write_uint(cache_id_of(Material));
    block.write_wstr(Name);
    block.write_wstr(Description);
    block.write_wstr(Category);
    record.write_buffer(block);
}

void Ifc_Material_Layer::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    material_name = read_interned_wstr(scratch);
    LayerThickness = scratch.read_double();
    IsVentilated = scratch.read_bool_or(false);
    // The id lies between the ventilation byte and the texts, so it must be read here even if the
    // material is not needed.
    Material = cached_entity_as<Ifc_Material>(scratch.read_uint_or(0));
    Name = read_interned_wstr(scratch);
    Description = read_interned_wstr(scratch);
    Category = read_interned_wstr(scratch);
}

Ifc_Material_Layer_Set::Ifc_Material_Layer_Set(const Step_Entity& record) : Ifc_Material_Definition(record) {
    material_kind = material_kind_layer_set;
    read_reference_list(record, 0, MaterialLayers);
    LayerSetName = pooled_or_null(record.get_string(1));
    Description = pooled_or_null(record.get_string(2));
}

void Ifc_Material_Layer_Set::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    renumber_items(MaterialLayers, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Material_Layer_Set::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The layers' records go ahead of the set's, as the block keeps the layers by id alone.
    write_item_records(MaterialLayers, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(LayerSetName);
    block.write_wstr(Description);
    write_item_ids(MaterialLayers, block);
    record.write_buffer(block);
}

void Ifc_Material_Layer_Set::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    LayerSetName = read_interned_wstr(scratch);
    Description = read_interned_wstr(scratch);
    read_item_ids(MaterialLayers, scratch);
}

Ifc_Material_Layer_Set_Usage::Ifc_Material_Layer_Set_Usage(const Step_Entity& record)
    : Ifc_Material_Definition(record) {
    material_kind = material_kind_layer_set_usage;
    // Only the first attribute is taken from the record, the layer set that the usage points to.
    ForLayerSet = referenced_as<Ifc_Material_Layer_Set>(record, 0);
}

void Ifc_Material_Layer_Set_Usage::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // The referenced set goes first and the node itself last, the same order as in the other
    // renumber methods here.
    renumber_entity(ForLayerSet, target, source);
    Ifc_Node::renumber(target, source);
}
