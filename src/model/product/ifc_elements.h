// Elements: the base of every building, distribution and infrastructure element with its Tag and
// PredefinedType, and the doors, windows and proxies with their own attributes.
#pragma once

#include "geometry/product_area.h"
#include "model/product/ifc_product.h"
#include "model/core/ifc_type_objects.h"

class Ifc_Element : public Ifc_Product {
public:
    Ifc_Element() = default;
    // PredefinedType comes from the argument its type code keeps it in; IfcKerb and IfcPavement
    // have none and stay unset (-1).
    explicit Ifc_Element(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    // Below sub-version 3 there is no block: no Tag, PredefinedType -1.
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_tag() const override { return Tag; }
    // "Tag" and "PredefinedType" (not for kerbs and pavements) after the product's rows. With a
    // null node under a Left_Sets_Sink, an element of this class's rows alone leaves them all
    // (leave_counted_rows below).
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Pooled_Text Tag = nullptr;
    int16_t PredefinedType = -1;
};

// What entity.fill_property_panel(nullptr) makes, told before it runs: 0 when it makes nothing (its
// class has no rows), the count of fresh ids it takes when its class shows only the rows of
// Ifc_Element (the built elements without rows of their own: beams, columns, members, plates, slabs,
// walls, coverings, footings, railings, building element proxies) and its property node is a tree of
// its own or not made yet, else -1. The ids: the " Element Specific" group, its rows, and each swept
// profile's set and parameters. Reads only; any thread while nothing changes the entity.
int64_t counted_panel_ids(const Ifc_Node& entity);
// Whether entities of the type code may be such built elements (their class decides).
bool may_show_element_rows_only(int16_t type_code);
// Under a Left_Sets_Sink (model/registry/ifc_attribute_rows.h), such an element whose property node
// is a tree of its own or not made yet leaves its whole run of ids to the sink instead of filling
// its rows (take_left_row_ids): its " Element Specific" group, the group's rows and the " Profile"
// sets, made later at those ids. Its property node is made (as the group would make it) and shows
// or hides its children as after the fill. False, taking nothing, for any other entity or where
// the run cannot be taken: the rows are then to be filled now.
bool leave_counted_rows(Ifc_Node& entity);

// The argument that holds an element's PredefinedType; -1 for none.
int predefined_type_argument(int type_code);

class Ifc_Built_Element : public Ifc_Element {
public:
    using Ifc_Element::Ifc_Element;
};

// Doors and windows keep their overall sizes; the cache keeps whether each was set.
class Ifc_Door : public Ifc_Built_Element {
public:
    Ifc_Door() = default;
    explicit Ifc_Door(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    double get_width() const override { return OverallWidth.value * current_length_scale; }
    double get_height() const override { return OverallHeight.value * current_length_scale; }
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Number OverallHeight;
    Optional_Number OverallWidth;
    int16_t OperationType = -1;
    Pooled_Text UserDefinedOperationType = nullptr;
};

class Ifc_Window : public Ifc_Built_Element {
public:
    Ifc_Window() = default;
    explicit Ifc_Window(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    double get_width() const override { return OverallWidth.value * current_length_scale; }
    double get_height() const override { return OverallHeight.value * current_length_scale; }
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Number OverallHeight;
    Optional_Number OverallWidth;
    int16_t PartitioningType = -1;
    Pooled_Text UserDefinedPartitioningType = nullptr;
};

class Ifc_Element_Assembly : public Ifc_Element {
public:
    Ifc_Element_Assembly() = default;
    explicit Ifc_Element_Assembly(const Step_Entity& record);
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t AssemblyPlace = -1;
};

class Ifc_Distribution_Element : public Ifc_Element {
public:
    using Ifc_Element::Ifc_Element;
};

// PredefinedType exists from IFC4 on; an IFC2X3 file leaves it unset.
class Ifc_Distribution_Flow_Element : public Ifc_Distribution_Element {
public:
    Ifc_Distribution_Flow_Element() = default;
    explicit Ifc_Distribution_Flow_Element(const Step_Entity& record);
};

class Ifc_Element_Component : public Ifc_Element {
public:
    using Ifc_Element::Ifc_Element;
};

class Ifc_Mechanical_Fastener : public Ifc_Element_Component {
public:
    Ifc_Mechanical_Fastener() = default;
    explicit Ifc_Mechanical_Fastener(const Step_Entity& record);

    // Sub-version 6 adds whether each value was set; older blocks read both as set.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    double get_thickness() const override { return NominalDiameter.value * current_length_scale; }
    double get_length() const override { return NominalLength.value * current_length_scale; }
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Number NominalDiameter;
    Optional_Number NominalLength;
};

struct Optional_Integer {
    bool set = false;
    int32_t value = 0;
};

class Ifc_Stair_Flight : public Ifc_Built_Element {
public:
    Ifc_Stair_Flight() = default;
    explicit Ifc_Stair_Flight(const Step_Entity& record);
    // The stair flight keeps no cache block: read back it has no riser or tread rows.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Integer NumberOfRiser;
    Optional_Integer NumberOfTreads;
    Optional_Number RiserHeight;
    Optional_Number TreadLength;
};

class Ifc_Port : public Ifc_Product {
public:
    using Ifc_Product::Ifc_Product;
};

class Ifc_Distribution_Port : public Ifc_Port {
public:
    Ifc_Distribution_Port() = default;
    explicit Ifc_Distribution_Port(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t FlowDirection = -1;
    int16_t PredefinedType = -1;
    int16_t SystemType = -1;
};

// Electrical circuits are objects of the electrical category, not products.
class Ifc_Electrical_Circuit : public Ifc_Object {
public:
    Ifc_Electrical_Circuit();
    explicit Ifc_Electrical_Circuit(const Step_Entity& record);
};

class Ifc_Proxy : public Ifc_Product {
public:
    Ifc_Proxy() = default;
    explicit Ifc_Proxy(const Step_Entity& record);
    Pooled_Text get_tag() const override { return Tag; }
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t ProxyType = -1;
    Pooled_Text Tag = nullptr;
};

// The furniture type keeps AssemblyPlace (the enumeration the element-type part read from
// argument 9) apart from its PredefinedType (argument 10).
class Ifc_Furniture_Type : public Ifc_Element_Type {
public:
    Ifc_Furniture_Type() = default;
    explicit Ifc_Furniture_Type(const Step_Entity& record);

    // Below sub-version 3 there is no block and AssemblyPlace is -1.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The element type's rows, then "PredefinedType" and "AssemblyPlace".
    void build_type_properties() override;

    int16_t AssemblyPlace = -1;
};

// 16-byte optional-number record of the model cache: the set flag in byte 0, the value in 8-15.
void write_optional_number(KvBuff& block, const Optional_Number& number);
// Unset when fewer than 16 bytes are left.
Optional_Number read_optional_number(KvBuff& block);
