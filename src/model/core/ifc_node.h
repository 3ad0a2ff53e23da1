// Ifc_Node: the root of every IFC entity class, with the 29 operations every
// entity answers and the framing of its record in the binary model cache.
#pragma once

#include "model/core/model_object_pool.h"

#include <cstdint>
#include <map>

class KvBuff;
class UnicodeString;
struct Step_Entity;
class Ifc_Tree_Node;
class Ifc_Project;
class Ifc_Geometric_Representation_Item;
class Ifc_Entity_Table;
class Ifc_Node;
struct Geometry_Quantities;

// Texts kept by entities are pointers into the current model's string pool.
using Pooled_Text = const char16_t*;

// Map of slot 20: items of a representation and the value each one maps to.
using Ifc_Item_Map = std::map<const Ifc_Node*, int>;

// Sub-version of the model cache being read; readers of changed layouts test it.
extern int cache_sub_version;
// Length-unit scale of the model being built or shown; the dimension slots multiply by it.
extern double current_length_scale;

// Tag byte that starts every entity record in the model cache.
constexpr uint8_t cache_entity_tag = 5;

class Ifc_Node : public Model_Object_Storage {
public:
    // Empty entity for the binary model cache: id and type code 0 until set.
    Ifc_Node();
    // From a parsed record: its sequential STEP id and its type code.
    explicit Ifc_Node(const Step_Entity& record);
    virtual ~Ifc_Node();

    Ifc_Node(const Ifc_Node&) = delete;
    Ifc_Node& operator=(const Ifc_Node&) = delete;

    // Moves this entity from the source table to the target table under a new dense
    // id; entities referred to are renumbered first so that they get the lower ids.
    virtual void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source);
    // Appends one block per class level to the record, root level first. Referenced
    // entities are written to the file before (write_referenced_entity). Throws
    // KvReadException only when a buffer is a read-only view.
    virtual void write_cache(KvBuff& record, KvBuff& scratch, int file);
    // Reads the blocks back in the same order; a short record throws KvReadException.
    virtual void read_cache(KvBuff& record, KvBuff& scratch);
    virtual void build_type_properties();
    virtual Pooled_Text get_name() const;
    virtual Pooled_Text get_description() const;
    virtual void get_display_text(UnicodeString& out) const;
    virtual const char* get_unit_text(Ifc_Project* project) const;
    virtual Pooled_Text get_global_id() const;
    virtual void add_quantities(Geometry_Quantities& quantities);
    virtual double get_thickness() const;
    virtual int get_is_ventilated() const;
    virtual double get_length() const;
    virtual double get_width() const;
    virtual double get_height() const;
    virtual double get_radius() const;
    virtual void reset_bounding_box();
    virtual bool is_property_set_definition() const;
    virtual bool is_product() const;
    virtual bool update_item_map(int value, Ifc_Item_Map& map);
    virtual Ifc_Tree_Node* get_tree_node() const;
    // Gives the entity its own tree: true when its class keeps one, which then owns the node (and
    // frees the one it held); false, doing nothing, when it keeps none and the caller still owns it.
    virtual bool set_tree_node(Ifc_Tree_Node* node);
    virtual Ifc_Geometric_Representation_Item* as_geometric_item();
    virtual Ifc_Project* get_project() const;
    virtual void fill_property_panel(Ifc_Tree_Node* node);
    virtual bool is_element_type() const;
    virtual uint64_t get_object_id() const;
    virtual void set_object_id(uint64_t object_id);

    // Writes the finished record (tag 5, type code, size, blocks) to the cache file
    // once: nothing when already visited, for a negative handle or an empty record.
    void write_cache_record(int file, KvBuff& record);

    int32_t id = 0;
    int16_t type_code = 0;
    bool visited = false;
    // Set on an entity that names itself through what it references (the reference that closed
    // the cycle was cut when it was made, create_or_find_entity): a curve whose segments, basis or
    // base curve lead back to it, and everything made above it. Not kept in the model cache.
    bool in_reference_cycle = false;
};
