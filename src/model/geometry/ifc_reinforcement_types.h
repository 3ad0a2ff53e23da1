// Door, window and reinforcement types: their operation and partitioning kinds,
// bar and mesh diameters, areas, lengths and spacings, and their cache blocks.
// The panel rows of their " Element Specific" group are listed in row tables.
#pragma once

#include "geometry/product_area.h"
#include "model/core/ifc_type_objects.h"

#include <cstdint>

// How a row shows its value. The numeric kinds are the parameter kinds the row's
// value takes (length, area, normalised ratio), which decide the unit shown beside
// it: a ratio carries no length unit.
enum class Attribute_Row_Kind : uint8_t { length = 9, area = 10, ratio = 20, enumeration = 0, text = 3 };

// One row of an attribute group: its caption and how its value is shown.
struct Attribute_Row_Spec {
    const char16_t* caption;
    Attribute_Row_Kind kind;
};

// Reads the optional number of argument i as written in the file.
Optional_Number optional_measure_of(const Step_Entity& record, uint32_t i);

// A number row of the spec's kind and caption when the value is set.
void add_number_row(Ifc_Tree_Node* group, const Attribute_Row_Spec& spec, const Optional_Number& value);

class Ifc_Door_Type : public Ifc_Element_Type {
public:
    Ifc_Door_Type() = default;
    explicit Ifc_Door_Type(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The element type's rows, then this type's in the same " Element Specific" group.
    void build_type_properties() override;

    int16_t OperationType = -1;
    uint8_t ParameterTakesPrecedence = 0;
    Pooled_Text UserDefinedOperationType = nullptr;
};

class Ifc_Window_Type : public Ifc_Element_Type {
public:
    Ifc_Window_Type() = default;
    explicit Ifc_Window_Type(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The element type's rows, then this type's in the same " Element Specific" group.
    void build_type_properties() override;

    int16_t PartitioningType = -1;
    uint8_t ParameterTakesPrecedence = 0;
    Pooled_Text UserDefinedPartitioningType = nullptr;
};

class Ifc_Reinforcing_Bar_Type : public Ifc_Element_Type {
public:
    Ifc_Reinforcing_Bar_Type() = default;
    explicit Ifc_Reinforcing_Bar_Type(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The element type's rows, then this type's in the same " Element Specific" group.
    void build_type_properties() override;

    Optional_Number NominalDiameter;
    Optional_Number CrossSectionArea;
    Optional_Number BarLength;
    int16_t BarSurface = -1;
    Pooled_Text BendingShapeCode = nullptr;
};

class Ifc_Reinforcing_Mesh_Type : public Ifc_Element_Type {
public:
    Ifc_Reinforcing_Mesh_Type() = default;
    explicit Ifc_Reinforcing_Mesh_Type(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The element type's rows, then this type's in the same " Element Specific" group.
    void build_type_properties() override;

    // MeshLength, MeshWidth, the two nominal diameters, the two cross-section
    // areas and the two spacings, in file order.
    Optional_Number values[8];
    Pooled_Text BendingShapeCode = nullptr;
};

class Ifc_Tendon_Type : public Ifc_Element_Type {
public:
    Ifc_Tendon_Type() = default;
    explicit Ifc_Tendon_Type(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The element type's rows, then this type's in the same " Element Specific" group.
    void build_type_properties() override;

    Optional_Number NominalDiameter;
    Optional_Number CrossSectionArea;
    Optional_Number SheathDiameter;
};

// The rows each type adds after the element type's, in panel order.
extern const Attribute_Row_Spec reinforcing_bar_type_rows[5];
extern const Attribute_Row_Spec reinforcing_mesh_type_rows[9];
extern const Attribute_Row_Spec tendon_type_rows[3];
