// Property sets and element quantity sets that objects are defined by, and the
// physical quantities with their values and unit texts.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_roots.h"
#include "platform/unicode_string.h"

#include <cstdint>

class Ifc_Project;

// Kind byte of a property set: who made it and how the panel shows it.
constexpr uint8_t property_set_from_file = 0;
constexpr uint8_t property_set_of_type = 2;
constexpr uint8_t property_set_of_changes = 3;

class Ifc_Property_Set_Definition : public Ifc_Root {
public:
    Ifc_Property_Set_Definition() = default;
    explicit Ifc_Property_Set_Definition(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_global_id() const override { return GlobalId; }
    bool is_property_set_definition() const override { return true; }
    // Slot 29: the rows of the set under a tree node; nothing at this level.
    virtual void add_property_rows(Ifc_Tree_Node* node);

    Pooled_Text GlobalId = nullptr;
};

class Ifc_Property_Set : public Ifc_Property_Set_Definition {
public:
    Ifc_Property_Set() = default;
    explicit Ifc_Property_Set(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // One text row per property with a non-empty display text, captioned by its Name.
    // Rows are attribute-row entities (IfcPropertySingleValue) with fresh STEP ids in the
    // current entity table. GUI thread.
    void add_property_rows(Ifc_Tree_Node* node) override;

    Dptr_vct<Ifc_Node*> HasProperties{1};
    uint8_t kind = property_set_from_file;
};

class Ifc_Element_Quantity : public Ifc_Property_Set_Definition {
public:
    Ifc_Element_Quantity() = default;
    explicit Ifc_Element_Quantity(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // The quantities of argument 5, in file order (unresolved ones skipped).
    Dptr_vct<Ifc_Node*> Quantities{1};
};

class Ifc_Physical_Quantity : public Ifc_Node {
public:
    Ifc_Physical_Quantity() = default;
    explicit Ifc_Physical_Quantity(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return Name; }

    Pooled_Text Name = nullptr;
};

class Ifc_Physical_Simple_Quantity : public Ifc_Physical_Quantity {
public:
    Ifc_Physical_Simple_Quantity() = default;
    explicit Ifc_Physical_Simple_Quantity(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void get_display_text(UnicodeString& out) const override;
    // The unit text of unit_kind() with Unit and the project; null for kinds without one.
    const char* get_unit_text(Ifc_Project* project) const override;
    // The parameter kind of the quantity's unit text; 0 for none.
    virtual int unit_kind() const { return 0; }

    Ifc_Node* Unit = nullptr;
    double value = 0;
};

class Ifc_Physical_Complex_Quantity : public Ifc_Physical_Quantity {
public:
    Ifc_Physical_Complex_Quantity() = default;
    explicit Ifc_Physical_Complex_Quantity(const Step_Entity& record);

    void get_display_text(UnicodeString& out) const override;

    Pooled_Text Usage = nullptr;
};

// The quantity classes differ only in the kind of their unit text.
template <int Kind> class Ifc_Kind_Quantity : public Ifc_Physical_Simple_Quantity {
public:
    Ifc_Kind_Quantity() = default;
    explicit Ifc_Kind_Quantity(const Step_Entity& record) : Ifc_Physical_Simple_Quantity(record) {}
    int unit_kind() const override { return Kind; }
};

class Ifc_Quantity_Area : public Ifc_Kind_Quantity<10> {
public:
    using Ifc_Kind_Quantity::Ifc_Kind_Quantity;
};
class Ifc_Quantity_Count : public Ifc_Kind_Quantity<0> {
public:
    using Ifc_Kind_Quantity::Ifc_Kind_Quantity;
};
class Ifc_Quantity_Length : public Ifc_Kind_Quantity<9> {
public:
    using Ifc_Kind_Quantity::Ifc_Kind_Quantity;
};
class Ifc_Quantity_Time : public Ifc_Kind_Quantity<24> {
public:
    using Ifc_Kind_Quantity::Ifc_Kind_Quantity;
};
class Ifc_Quantity_Volume : public Ifc_Kind_Quantity<11> {
public:
    using Ifc_Kind_Quantity::Ifc_Kind_Quantity;
};
class Ifc_Quantity_Weight : public Ifc_Kind_Quantity<12> {
public:
    using Ifc_Kind_Quantity::Ifc_Kind_Quantity;
};
class Ifc_Quantity_Number : public Ifc_Kind_Quantity<0> {
public:
    using Ifc_Kind_Quantity::Ifc_Kind_Quantity;
};

// The node that holds an entity's property sets: its own, else a new holder node (STEP id 0,
// KV_PropertyBranch) attached to it. Null for a null entity and for an entity class that
// keeps no property node (nothing would own the holder).
Ifc_Tree_Node* get_or_create_property_node(Ifc_Node* entity);
// A synthetic property set (IfcPropertySet under a fresh STEP id, registered in the current
// entity table) held by a new expanded node of that id. An empty name gives "<caption>" of
// the type code. Null when the current table refuses the set.
Ifc_Tree_Node* new_property_set_node(int type_code, const UnicodeString& name, uint8_t kind);
// new_property_set_node for the node's entity, appended under the entity's property node,
// whose children are then shown. Null for a node without entity.
Ifc_Tree_Node* add_property_set_to_node(Ifc_Tree_Node* node, const UnicodeString& name, uint8_t kind);
