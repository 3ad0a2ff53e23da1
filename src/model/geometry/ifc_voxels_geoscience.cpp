/*
 * Builds voxel, geotechnical, tunnel, coordinate reference system and sectioned solid objects from
 * their records, and moves the voxel, geotechnical and tunnel ones to and from the cache. A
 * constructor picks its attributes by their position in the whole record, after its base has been
 * built. In the cache the base goes first and the class then adds one block of its own, so
 * read_cache has to take the blocks back in the same order, each loaded into the scratch buffer
 * the caller passes in. Property panels keep the same split between the base's rows and the
 * class's own.
 */
#include "model/geometry/ifc_voxels_geoscience.h"

#include "model/geometry/ifc_actors_documents.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/geometry/ifc_infrastructure_elements.h"
#include "model/core/ifc_profiles.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

namespace {

// Keeps the layout of one block per class where a class stores nothing. The matching read_cache
// must still call read_buffer once, or the next read from the record would get this block instead
// of its own.
void write_empty_block(KvBuff& record) {
    Kv_Record_Block block;
    record.write_buffer(block);
}

} // namespace

// The count goes first, then the bytes. An empty list is stored as the count 0 alone, and
// read_byte_block then asks for no bytes.
void write_byte_block(KvBuff& block, const std::vector<uint8_t>& bytes) {
    block.write_uint(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) block.write_bytes(bytes.data(), static_cast<int>(bytes.size()));
}

void read_byte_block(KvBuff& block, std::vector<uint8_t>& bytes) {
    const uint32_t n = block.read_uint();
    // The count is held against what the block still has before any memory is set aside: a damaged
    // count of 4,000,000,000 with 12 bytes left throws here instead of growing the vector to 4 GB.
    if (n > block.remaining()) throw KvReadException();
    bytes.resize(n);
    if (n != 0) block.read_bytes(bytes.data(), n);
}

// An unset size or count of Y or Z repeats the one of X.
Ifc_Voxel_Grid::Ifc_Voxel_Grid(const Step_Entity& record) : Ifc_Solid_Model(record) {
    size[0] = record.get_real(0);
    count[0] = record.get_integer(3);
    // X has to be read first, as the other axes fall back to it. Sizes are attributes 0 to 2 and
    // counts 3 to 5: sizes 0.5, unset, 2 with counts 10, 4, unset give 0.5, 0.5, 2 and 10, 4, 10.
    for (uint32_t axis = 1; axis < 3; ++axis) {
        size[axis] = record.is_set(axis) ? record.get_real(axis) : size[0];
        count[axis] = record.is_set(3 + axis) ? record.get_integer(3 + axis) : count[0];
    }
    // One byte is kept per list item. The length of flags is that of the record's list, whatever
    // the three counts say.
    const uint32_t n = record.list_count(6);
    flags.reserve(n);
    for (uint32_t j = 0; j < n; ++j)
        flags.push_back(record.get_list_boolean(6, j));
}

void Ifc_Voxel_Grid::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Solid_Model::write_cache(record, scratch, file);
    // The block holds the sizes, the counts and then the flags. Sizes and counts are stored
    // without a length, so read_cache depends on this order and on both arrays keeping their
    // number of entries. The fallback to X is already applied, so the cache holds the final
    // values.
    Kv_Record_Block block;
    for (double s : size)
        block.write_double(s);
    for (int32_t c : count)
        block.write_int(c);
    write_byte_block(block, flags);
    record.write_buffer(block);
}

void Ifc_Voxel_Grid::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Solid_Model::read_cache(record, scratch);
    // The base has taken its own blocks by now, so this call loads the grid's block; calling it
    // earlier would hand the grid's fields the base's data.
    record.read_buffer(scratch);
    for (double& s : size)
        s = scratch.read_double();
    for (int32_t& c : count)
        c = scratch.read_int();
    read_byte_block(scratch, flags);
}

Ifc_Voxel_Data::Ifc_Voxel_Data(const Step_Entity& record) : Ifc_Complementary_Data(record) {
    // The two texts are attributes 7 and 8, which is why the value lists of the integer and
    // logical data start at 9.
    first_text = pooled_or_null(record.get_string(7));
    second_text = pooled_or_null(record.get_string(8));
}

void Ifc_Voxel_Data::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Complementary_Data::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_pooled_text(block, first_text);
    write_pooled_text(block, second_text);
    record.write_buffer(block);
}

void Ifc_Voxel_Data::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Complementary_Data::read_cache(record, scratch);
    record.read_buffer(scratch);
    first_text = read_pooled_text(scratch);
    second_text = read_pooled_text(scratch);
}

Ifc_Integer_Voxel_Data::Ifc_Integer_Voxel_Data(const Step_Entity& record) : Ifc_Voxel_Data(record) {
    const uint32_t n = record.list_count(9);
    values.reserve(n);
    // The items are kept as get_list_raw returns them, with no conversion or range check here.
    for (uint32_t j = 0; j < n; ++j)
        values.push_back(record.get_list_raw(9, j));
    referenced = entity_of_attribute(record, 10);
}

void Ifc_Integer_Voxel_Data::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Voxel_Data::write_cache(record, scratch, file);
    // Neither values nor referenced is stored; only the texts of Ifc_Voxel_Data reach the cache
    // from this level and the one below it.
    write_empty_block(record);
}

void Ifc_Integer_Voxel_Data::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Voxel_Data::read_cache(record, scratch);
    // The block is empty but must be consumed to keep the record in step. Both members are then
    // reset, so an object restored from the cache has an empty list and a null reference, whatever
    // it held before.
    record.read_buffer(scratch);
    values.clear();
    referenced = nullptr;
}

Ifc_Logical_Voxel_Data::Ifc_Logical_Voxel_Data(const Step_Entity& record) : Ifc_Voxel_Data(record) {
    const uint32_t n = record.list_count(9);
    values.reserve(n);
    for (uint32_t j = 0; j < n; ++j)
        values.push_back(record.get_list_boolean(9, j));
}

void Ifc_Logical_Voxel_Data::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Voxel_Data::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // Unlike the integer data, the logical values are cached, one byte each, and come back in list
    // order.
    write_byte_block(block, values);
    record.write_buffer(block);
}

void Ifc_Logical_Voxel_Data::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Voxel_Data::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_byte_block(scratch, values);
}

// Defines the cache pair for voxel data that stores nothing beyond Ifc_Voxel_Data. The reader
// loads the empty block and takes nothing from it, which only moves the record past it. A class
// that gains a cached member needs its own pair, with both halves changed together.
#define VALUELESS_VOXEL_CACHE(Class)                                                                         \
    void Class::write_cache(KvBuff& record, KvBuff& scratch, int file) {                                     \
        Ifc_Voxel_Data::write_cache(record, scratch, file);                                                  \
        write_empty_block(record);                                                                           \
    }                                                                                                        \
    void Class::read_cache(KvBuff& record, KvBuff& scratch) {                                                \
        Ifc_Voxel_Data::read_cache(record, scratch);                                                         \
        record.read_buffer(scratch);                                                                         \
    }
VALUELESS_VOXEL_CACHE(Ifc_Label_Voxel_Data)
VALUELESS_VOXEL_CACHE(Ifc_Real_Voxel_Data)
VALUELESS_VOXEL_CACHE(Ifc_Vector_Voxel_Data)
#undef VALUELESS_VOXEL_CACHE

Ifc_Geo_Science_Model::Ifc_Geo_Science_Model(const Step_Entity& record) : Ifc_Element(record) {
    own_predefined_type = record.get_enum(7);
}

void Ifc_Geo_Science_Model::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Element::write_cache(record, scratch, file);
    // The enumeration value is a block of its own, written after the base's; read_short_block
    // needs scratch to load it again.
    write_short_block(record, own_predefined_type);
}

void Ifc_Geo_Science_Model::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Element::read_cache(record, scratch);
    own_predefined_type = read_short_block(record, scratch);
}

// The base's rows and this class's row are handed over as two callbacks. The base call has to stay
// qualified: a plain fill_property_panel(n) would find this method again and recurse without end.
void Ifc_Geo_Science_Model::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Element::fill_property_panel(n); },
        [this](Ifc_Tree_Node* n) { add_enum_row(n, u"PredefinedType", own_predefined_type); });
}

Ifc_Geotech_Typical_Section::Ifc_Geotech_Typical_Section(const Step_Entity& record)
    : Ifc_Linear_Zone(record) {
    // The attribute position depends on the base: 7 here and for the geoscience model, 9 for the
    // tunnel and 10 for the tunnel part. A wrong position would read another attribute as the
    // enumeration.
    PredefinedType = record.get_enum(7);
}

void Ifc_Geotech_Typical_Section::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Linear_Zone::write_cache(record, scratch, file);
    write_short_block(record, PredefinedType);
}

void Ifc_Geotech_Typical_Section::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Linear_Zone::read_cache(record, scratch);
    PredefinedType = read_short_block(record, scratch);
}

void Ifc_Geotech_Typical_Section::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Linear_Zone::fill_property_panel(n); },
        [this](Ifc_Tree_Node* n) { add_enum_row(n, u"PredefinedType", PredefinedType); });
}

Ifc_Tunnel::Ifc_Tunnel(const Step_Entity& record) : Ifc_Facility(record) {
    PredefinedType = record.get_enum(9);
}

void Ifc_Tunnel::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Facility::write_cache(record, scratch, file);
    // Writer and reader both put the facility's data before this value; swapping the two calls in
    // just one of them would mix up the blocks.
    write_short_block(record, PredefinedType);
}

void Ifc_Tunnel::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Facility::read_cache(record, scratch);
    PredefinedType = read_short_block(record, scratch);
}

void Ifc_Tunnel::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Facility::fill_property_panel(n); },
        [this](Ifc_Tree_Node* n) { add_enum_row(n, u"PredefinedType", PredefinedType); });
}

Ifc_Tunnel_Part::Ifc_Tunnel_Part(const Step_Entity& record) : Ifc_Facility_Part(record) {
    // Attribute 10 is read into own_predefined_type, and the cache pair and the panel row below
    // use that same member.
    own_predefined_type = record.get_enum(10);
}

void Ifc_Tunnel_Part::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Facility_Part::write_cache(record, scratch, file);
    write_short_block(record, own_predefined_type);
}

void Ifc_Tunnel_Part::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Facility_Part::read_cache(record, scratch);
    own_predefined_type = read_short_block(record, scratch);
}

void Ifc_Tunnel_Part::fill_property_panel(Ifc_Tree_Node* node) {
    fill_panel_rows(
        *this, node, [this](Ifc_Tree_Node* n) { Ifc_Facility_Part::fill_property_panel(n); },
        [this](Ifc_Tree_Node* n) { add_enum_row(n, u"PredefinedType", own_predefined_type); });
}

Ifc_Coordinate_Reference_System::Ifc_Coordinate_Reference_System(const Step_Entity& record)
    : Ifc_Named_Node(record) {
    GeodeticDatum = pooled_or_null(record.get_string(2));
}

// The object frees its holder node itself, so other code must not keep the pointer beyond the
// object's life.
Ifc_Coordinate_Reference_System::~Ifc_Coordinate_Reference_System() {
    free_holder_node(holder);
}

bool Ifc_Coordinate_Reference_System::set_tree_node(Ifc_Tree_Node* node) {
    replace_holder_node(holder, node);
    return true;
}

// The node passed in is not used: the rows go into the group opened through holder. A holder that
// is already there ends the call at once, so a repeated call does not add the rows twice.
void Ifc_Coordinate_Reference_System::fill_property_panel(Ifc_Tree_Node*) {
    if (holder != nullptr) return;
    add_reference_system_rows(open_element_specific_node(holder));
    close_element_specific_node(holder);
}

// The geographic and projected versions call this one before adding their own rows, so
// GeodeticDatum is added first in each.
void Ifc_Coordinate_Reference_System::add_reference_system_rows(Ifc_Tree_Node* group) {
    add_nonempty_text_row(group, u"GeodeticDatum", GeodeticDatum);
}

Ifc_Geographic_CRS::Ifc_Geographic_CRS(const Step_Entity& record) : Ifc_Coordinate_Reference_System(record) {
    PrimeMeridian = pooled_or_null(record.get_string(3));
    // The units are references to other entities rather than texts, and add_reference_system_rows
    // gives them no row.
    AngleUnit = entity_of_attribute(record, 4);
    HeightUnit = entity_of_attribute(record, 5);
}

void Ifc_Geographic_CRS::add_reference_system_rows(Ifc_Tree_Node* group) {
    Ifc_Coordinate_Reference_System::add_reference_system_rows(group);
    add_nonempty_text_row(group, u"PrimeMeridian", PrimeMeridian);
}

Ifc_Projected_CRS::Ifc_Projected_CRS(const Step_Entity& record) : Ifc_Coordinate_Reference_System(record) {
    // Attributes 3 to 5 are texts and get a row each when not empty; attribute 6 is an entity
    // reference and gets none.
    VerticalDatum = pooled_or_null(record.get_string(3));
    MapProjection = pooled_or_null(record.get_string(4));
    MapZone = pooled_or_null(record.get_string(5));
    MapUnit = entity_of_attribute(record, 6);
}

void Ifc_Projected_CRS::add_reference_system_rows(Ifc_Tree_Node* group) {
    Ifc_Coordinate_Reference_System::add_reference_system_rows(group);
    add_nonempty_text_row(group, u"VerticalDatum", VerticalDatum);
    add_nonempty_text_row(group, u"MapProjection", MapProjection);
    add_nonempty_text_row(group, u"MapZone", MapZone);
}

Ifc_Sectioned_Solid::Ifc_Sectioned_Solid(const Step_Entity& record) : Ifc_Solid_Model(record) {
    Directrix = entity_of_attribute(record, 0);
    // The template argument names the entity type the list is read as; Directrix, by contrast, is
    // taken as a general entity reference.
    read_reference_list<Ifc_Profile_Def>(record, 1, CrossSections);
}

void Ifc_Sectioned_Solid::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // An entity can be reached by more than one path while a model is renumbered. Returning here
    // keeps a solid already marked as visited from having its references mapped from source to
    // target a second time.
    if (visited) return;
    renumber_entity(Directrix, target, source);
    renumber_items(CrossSections, target, source);
    Ifc_Solid_Model::renumber(target, source);
}
