// Spatial elements: the long-named spatial element, external spatial elements,
// spatial structure elements with their composition, facility parts, spaces and
// spatial zones. The product part is Ifc_Product's.
#pragma once

#include "geometry/product_area.h"
#include "model/product/ifc_product.h"

class Ifc_Spatial_Element : public Ifc_Product {
public:
    Ifc_Spatial_Element() = default;
    explicit Ifc_Spatial_Element(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // After the product's rows: "LongName" when not empty. A null node takes the
    // entity's " Element Specific" group.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Pooled_Text LongName = nullptr;

protected:
    Ifc_Tree_Node* panel_group(Ifc_Tree_Node* node);
};

class Ifc_External_Spatial_Structure_Element : public Ifc_Spatial_Element {
public:
    Ifc_External_Spatial_Structure_Element() = default;
    explicit Ifc_External_Spatial_Structure_Element(const Step_Entity& record)
        : Ifc_Spatial_Element(record) {}
};

class Ifc_External_Spatial_Element : public Ifc_External_Spatial_Structure_Element {
public:
    Ifc_External_Spatial_Element() = default;
    explicit Ifc_External_Spatial_Element(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t PredefinedType = -1;
};

struct Optional_Enum {
    bool set = false;
    int16_t value = -1;
};

class Ifc_Spatial_Structure_Element : public Ifc_Spatial_Element {
public:
    Ifc_Spatial_Structure_Element();
    explicit Ifc_Spatial_Structure_Element(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    // Sub-version 0 kept LongName in a block right after the product's.
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void fill_property_panel(Ifc_Tree_Node* node) override;

    // Always set; -1 when the file gives no enumeration.
    Optional_Enum CompositionType;
};

// Arguments 9 and 10 are shown as "UsageType" and "PredefinedType".
class Ifc_Facility_Part : public Ifc_Spatial_Structure_Element {
public:
    Ifc_Facility_Part() = default;
    explicit Ifc_Facility_Part(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t usage_type = -1;
    int16_t predefined_type = -1;
};

class Ifc_Space : public Ifc_Spatial_Structure_Element {
public:
    Ifc_Space();
    explicit Ifc_Space(const Step_Entity& record);

    // Its block repeats the Description; PredefinedType and the elevation are not kept.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // IFC2X3 files name the enumeration "InteriorOrExteriorSpace".
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t PredefinedType = -1;
    Optional_Number ElevationWithFlooring;
};

class Ifc_Spatial_Zone : public Ifc_Spatial_Element {
public:
    Ifc_Spatial_Zone() = default;
    explicit Ifc_Spatial_Zone(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t PredefinedType = -1;
};

// Display category of spaces (KV_Obszary).
constexpr uint8_t space_category = 12;
