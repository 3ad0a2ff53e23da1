// Type objects: the type's property sets and its own property tree, the type
// product's Tag, element types, space types and door and window styles.
#pragma once

#include "core/dptr_vct.h"
#include "model/core/ifc_roots.h"

class Ifc_Type_Object : public Ifc_Object_Definition {
public:
    Ifc_Type_Object() = default;
    explicit Ifc_Type_Object(const Step_Entity& record);
    ~Ifc_Type_Object() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    // The property sets' records first; after the root blocks one block with
    // their ids and the property tree.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Makes the type's own property tree when it has property sets.
    void build_type_properties() override;
    Ifc_Tree_Node* get_tree_node() const override { return tree_node; }
    // The type owns the tree it is given; a tree it held before is freed.
    bool set_tree_node(Ifc_Tree_Node* node) override;

    Dptr_vct<Ifc_Node*> HasPropertySets;
    // The type's own property tree (owned; its nodes' entities are not).
    Ifc_Tree_Node* tree_node = nullptr;

protected:
    void write_type_object_block(KvBuff& record, KvBuff& scratch, int file);
    void read_type_object_block(KvBuff& record, KvBuff& scratch);
};

class Ifc_Type_Product : public Ifc_Type_Object {
public:
    Ifc_Type_Product() = default;
    explicit Ifc_Type_Product(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Rows Name, Description, Tag and IfcEntity in the tree's " Element Specific" group.
    void build_type_properties() override;
    // Slot 29.
    virtual Pooled_Text get_tag() const { return Tag; }

    Pooled_Text Tag = nullptr;

protected:
    // The type product's rows; the group stays open for the subclass's rows.
    Ifc_Tree_Node* open_type_product_rows();
};

class Ifc_Element_Type : public Ifc_Type_Product {
public:
    Ifc_Element_Type() = default;
    explicit Ifc_Element_Type(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void build_type_properties() override;
    bool is_element_type() const override { return true; }

    Pooled_Text ElementType = nullptr;
    int16_t PredefinedType = -1;
};

// Its record skips the element-type level: the space type goes straight from the
// type product's blocks to its own.
class Ifc_Space_Type : public Ifc_Element_Type {
public:
    Ifc_Space_Type() = default;
    explicit Ifc_Space_Type(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void build_type_properties() override;

    Pooled_Text LongName = nullptr;
};

// IfcDoorStyle and IfcWindowStyle, which list the two enumerations in opposite order.
class Ifc_Door_Window_Style : public Ifc_Type_Product {
public:
    Ifc_Door_Window_Style() = default;
    explicit Ifc_Door_Window_Style(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void build_type_properties() override;
    bool is_element_type() const override { return true; }

    int16_t ConstructionType = -1;
    int16_t OperationType = -1;
};
