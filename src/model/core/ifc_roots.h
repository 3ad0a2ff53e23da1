// The upper levels of the rooted entity tree: every rooted entity's Name and
// Description, the object definition with its related objects, and the object
// with its GlobalId and plug-in object id.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_node.h"

#include <cstdint>
#include <memory>

class Ifc_Root : public Ifc_Node {
public:
    Ifc_Root() = default;
    explicit Ifc_Root(const Step_Entity& record);

    // Cache level: category (signed byte), Name and Description (zero-terminated UTF-16).
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return name; }
    Pooled_Text get_description() const override { return description; }

    // The display category, a pseudo-type code 1 to 22; 0 for none.
    uint8_t category = 0;
    Pooled_Text name = nullptr;
    Pooled_Text description = nullptr;
};

class Ifc_Object_Definition : public Ifc_Root {
public:
    Ifc_Object_Definition() = default;
    explicit Ifc_Object_Definition(const Step_Entity& record) : Ifc_Root(record) {}

    // Appends to the related objects, creating the list on first use.
    void add_related(Ifc_Node* entity);
    // The entity's property node, made (id 0, KV_PropertyBranch) when it has none; null for null
    // and for a class that keeps none.
    static Ifc_Tree_Node* get_or_create_tree_node(Ifc_Node* entity);
    // A synthetic set of the entity's type, appended under its property node (whose children
    // are then hidden until shown); null when none can be made.
    static Ifc_Tree_Node* add_property_set_node(Ifc_Node* entity, const UnicodeString& name, uint8_t kind);

    std::unique_ptr<Dptr_vct<Ifc_Node*>> related_objects;
};

class Ifc_Object : public Ifc_Object_Definition {
public:
    Ifc_Object() = default;
    explicit Ifc_Object(const Step_Entity& record);

    // Deletes the entity's own property node.
    ~Ifc_Object() override;
    // The entities of the property node's subtree first, then the object.
    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    // Cache level after the root's: GlobalId, the file instance number and, from sub-version 6,
    // ObjectType; then the property node with its subtree (from sub-version 3).
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_global_id() const override { return GlobalId; }
    uint64_t get_object_id() const override { return object_id; }
    void set_object_id(uint64_t id) override { object_id = id; }
    // The property node, its held computed rows made first (model/registry/held_rows.h).
    Ifc_Tree_Node* get_tree_node() const override;
    // Takes ownership of node; a property node the object held before is freed.
    bool set_tree_node(Ifc_Tree_Node* node) override;
    // The rows "Guid", "Name", "Description", "IfcEntity" and "ObjectType", texts only when not
    // empty; a null node takes a new " Element Specific" group. Returns the "ObjectType" row.
    Ifc_Tree_Node* add_object_rows(Ifc_Tree_Node* node);
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Pooled_Text GlobalId = nullptr;
    Pooled_Text ObjectType = nullptr;
    uint64_t object_id = 0;
    Ifc_Tree_Node* property_node = nullptr; // owned
    uint32_t file_number = 0;               // the #n the file wrote
};

// The sub-version of the model cache this program writes; 6 added the texts the viewer shows
// (ObjectType, project LongName and Phase, site and storey attributes, optional-number flags).
// Mesh records have since grown by trailing fields that readers find by the record's length.
// 7 added the numbered form of the mesh records (write_solid_record), which a reader of 6 would
// take for a face count past its record: such a reader refuses the cache as newer instead.
// 8 marks the numbered records of the items' meshes whose faces the saving model held packed,
// which the reader packs again (a reader of 7 would take the mark for a face count).
// 9 keeps the rows the model holds as records in an item of their own, not as entity records.
// 10 keeps there too the runs a maker makes (an element's attribute group, a product's profile
// sets), named by their maker, instead of their sets as entity records: a reader of 9 would take
// the item's second layout for damage.
// 11 writes an item's packed faces whole in the first record holding them; the other items'
// records name that item (a reader of 10 would take the mark for a face count).
constexpr int written_cache_sub_version = 11;
// The first sub-version whose records are read with those texts. This program wrote them from its
// first cache on, under a header of 5 until the header named 6; a record of the layout before them
// ends where they begin (each is the tail of a counted block or of the record), so a cache of 5
// gives them where its bytes hold them and the defaults where they end first.
constexpr int first_cache_sub_version_with_shown_texts = 5;
