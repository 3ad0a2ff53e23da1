// Lining and panel property definitions of doors and windows: optional numbers
// and enumerations with their cache blocks, and the row tables of the panel,
// where the ratio attributes are ratios, not lengths.
#pragma once

#include "geometry/product_area.h"
#include "model/product/ifc_property_sets.h"
#include "model/geometry/ifc_reinforcement_types.h"

#include <cstdint>

class Ifc_Door_Lining_Properties : public Ifc_Property_Set_Definition {
public:
    Ifc_Door_Lining_Properties() = default;
    explicit Ifc_Door_Lining_Properties(const Step_Entity& record);

    // Its rows straight under the node, in the order of its row table.
    void add_property_rows(Ifc_Tree_Node* node) override;

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // In door_lining_rows order.
    Optional_Number values[12];
};

class Ifc_Door_Panel_Properties : public Ifc_Property_Set_Definition {
public:
    Ifc_Door_Panel_Properties() = default;
    explicit Ifc_Door_Panel_Properties(const Step_Entity& record);

    // Its rows straight under the node, in the order of its row table.
    void add_property_rows(Ifc_Tree_Node* node) override;

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    // A block cut short leaves the rest unset.
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Optional_Number PanelDepth;
    int16_t PanelOperation = -1;
    // A fraction of the door's width.
    Optional_Number PanelWidth;
    int16_t PanelPosition = -1;
};

class Ifc_Window_Lining_Properties : public Ifc_Property_Set_Definition {
public:
    Ifc_Window_Lining_Properties() = default;
    explicit Ifc_Window_Lining_Properties(const Step_Entity& record);

    // Its rows straight under the node, in the order of its row table.
    void add_property_rows(Ifc_Tree_Node* node) override;

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // In window_lining_rows order.
    Optional_Number values[11];
};

class Ifc_Window_Panel_Properties : public Ifc_Property_Set_Definition {
public:
    Ifc_Window_Panel_Properties() = default;
    explicit Ifc_Window_Panel_Properties(const Step_Entity& record);

    // Its rows straight under the node, in the order of its row table.
    void add_property_rows(Ifc_Tree_Node* node) override;

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    // A block cut short leaves the rest unset.
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    int16_t OperationType = -1;
    int16_t PanelPosition = -1;
    Optional_Number FrameDepth;
    Optional_Number FrameThickness;
};

// The rows of each property definition in panel order, with the kind each value
// is shown as.
extern const Attribute_Row_Spec door_lining_rows[12];
extern const Attribute_Row_Spec door_panel_rows[4];
extern const Attribute_Row_Spec window_lining_rows[11];
extern const Attribute_Row_Spec window_panel_rows[4];
