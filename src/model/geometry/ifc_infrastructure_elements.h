// IFC4X3 infrastructure classes that keep only attributes: kerbs, pavements,
// built systems and bridges, and the polygonal swept disk of IFC4.
#pragma once

#include "model/registry/ifc_attribute_rows.h"
#include "model/product/ifc_elements.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/product/ifc_spatial.h"
#include "model/core/ifc_swept_disk.h"

#include <cstdint>
#include <optional>

// Name becomes "Name - text" when argument i holds a text. Needs the current pool.
void append_to_name(Ifc_Root& entity, const Step_Entity& record, uint32_t i);

// A panel operation of an object: the rows go to the given node, else to a new
// " Element Specific" group of the entity. base_rows(node) fills it first (a base
// may remove a group it left empty), then own_rows(node) adds the class's rows; a
// group of the entity's own left empty goes again.
template <typename Base_Rows, typename Own_Rows>
void fill_panel_rows(Ifc_Object& entity, Ifc_Tree_Node* node, Base_Rows base_rows, Own_Rows own_rows) {
    const bool own_group = node == nullptr;
    if (own_group) node = add_element_specific_node(&entity);
    base_rows(node);
    if (own_group) node = open_element_specific_node(entity.property_node);
    own_rows(node);
    if (own_group) close_element_specific_node(entity.property_node);
}

// A cache block of an optional boolean: set flag, value; fewer than two bytes
// left read as unset.
void write_optional_bool_block(KvBuff& record, const Optional_Byte& value);
void read_optional_bool_block(KvBuff& record, KvBuff& scratch, Optional_Byte& value);

class Ifc_Kerb : public Ifc_Built_Element {
public:
    Ifc_Kerb() = default;
    explicit Ifc_Kerb(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // The element's rows, then "Mountable" when it is set.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Byte Mountable;
};

class Ifc_Pavement : public Ifc_Built_Element {
public:
    Ifc_Pavement() = default;
    explicit Ifc_Pavement(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // The element's rows, then "Flexible" when it is set.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Optional_Byte Flexible;
};

// Neither shown nor cached: predefined_type lives only while the model is open.
class Ifc_Built_System : public Ifc_Object {
public:
    Ifc_Built_System() = default;
    explicit Ifc_Built_System(const Step_Entity& record);

    std::optional<int16_t> predefined_type;
};

// PredefinedType is not cached: a bridge read back from the cache has none.
class Ifc_Bridge : public Ifc_Facility {
public:
    Ifc_Bridge() = default;
    explicit Ifc_Bridge(const Step_Entity& record);

    // The spatial structure element's rows, then "PredefinedType" in the entity's
    // " Element Specific" group, which goes again when it stayed empty.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    std::optional<int16_t> PredefinedType;
};

// Kept as a plain geometric item (type code 295) so that the cache stores its
// mesh; the corners of its directrix stay sharp.
class Ifc_Swept_Disk_Solid_Polygonal : public Ifc_Swept_Disk_Solid {
public:
    Ifc_Swept_Disk_Solid_Polygonal() = default;
    explicit Ifc_Swept_Disk_Solid_Polygonal(const Step_Entity& record);

    // Always present; 0 when the file gives none.
    Optional_Number FilletRadius;
};
