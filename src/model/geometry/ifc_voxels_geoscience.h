// Infrastructure classes the viewer reads and keeps without drawing anything of
// their own: voxel grids and voxel data, geo-science models, geotechnical typical
// sections, tunnels and tunnel parts, coordinate reference systems, and the base
// of the sectioned solids.
#pragma once

#include "core/dptr_vct.h"
#include "model/registry/generated/ifc_complementary_data.h"
#include "model/registry/generated/ifc_linear_zone.h"
#include "model/product/ifc_elements.h"
#include "model/product/ifc_named_node.h"
#include "model/product/ifc_spatial.h"
#include "model/core/ifc_spatial_elements.h"
#include "model/core/ifc_swept_solids.h"

#include <cstdint>
#include <vector>

class Ifc_Profile_Def;

// A cache block of bytes: a 32-bit count, then the bytes. Reading refuses a count
// beyond the block (KvReadException) instead of allocating for it.
void write_byte_block(KvBuff& block, const std::vector<uint8_t>& bytes);
void read_byte_block(KvBuff& block, std::vector<uint8_t>& bytes);

class Ifc_Voxel_Grid : public Ifc_Solid_Model {
public:
    Ifc_Voxel_Grid() = default;
    explicit Ifc_Voxel_Grid(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    double size[3] = {0, 0, 0};
    int32_t count[3] = {0, 0, 0};
    std::vector<uint8_t> flags;
};

class Ifc_Voxel_Data : public Ifc_Complementary_Data {
public:
    Ifc_Voxel_Data() = default;
    explicit Ifc_Voxel_Data(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Pooled_Text first_text = nullptr;
    Pooled_Text second_text = nullptr;
};

// Values and the referenced entity are not cached: an empty block.
class Ifc_Integer_Voxel_Data : public Ifc_Voxel_Data {
public:
    Ifc_Integer_Voxel_Data() = default;
    explicit Ifc_Integer_Voxel_Data(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    std::vector<int32_t> values;
    Ifc_Node* referenced = nullptr;
};

class Ifc_Logical_Voxel_Data : public Ifc_Voxel_Data {
public:
    Ifc_Logical_Voxel_Data() = default;
    explicit Ifc_Logical_Voxel_Data(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    std::vector<uint8_t> values;
};

// Label, real and vector voxel data keep nothing of their own: an empty block.
class Ifc_Label_Voxel_Data : public Ifc_Voxel_Data {
public:
    Ifc_Label_Voxel_Data() = default;
    explicit Ifc_Label_Voxel_Data(const Step_Entity& record) : Ifc_Voxel_Data(record) {}

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
};

class Ifc_Real_Voxel_Data : public Ifc_Voxel_Data {
public:
    Ifc_Real_Voxel_Data() = default;
    explicit Ifc_Real_Voxel_Data(const Step_Entity& record) : Ifc_Voxel_Data(record) {}

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
};

class Ifc_Vector_Voxel_Data : public Ifc_Voxel_Data {
public:
    Ifc_Vector_Voxel_Data() = default;
    explicit Ifc_Vector_Voxel_Data(const Step_Entity& record) : Ifc_Voxel_Data(record) {}

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
};

class Ifc_Geo_Science_Model : public Ifc_Element {
public:
    Ifc_Geo_Science_Model() = default;
    explicit Ifc_Geo_Science_Model(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The element's rows, then its own "PredefinedType".
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t own_predefined_type = -1;
};

class Ifc_Geotech_Typical_Section : public Ifc_Linear_Zone {
public:
    Ifc_Geotech_Typical_Section() = default;
    explicit Ifc_Geotech_Typical_Section(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t PredefinedType = -1;
};

class Ifc_Tunnel : public Ifc_Facility {
public:
    Ifc_Tunnel() = default;
    explicit Ifc_Tunnel(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t PredefinedType = -1;
};

class Ifc_Tunnel_Part : public Ifc_Facility_Part {
public:
    Ifc_Tunnel_Part() = default;
    explicit Ifc_Tunnel_Part(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // The facility part's rows, then "PredefinedType" once more from its own field.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    int16_t own_predefined_type = -1;
};

// Not part of the model cache. Its rows hang under a holder node of its own.
class Ifc_Coordinate_Reference_System : public Ifc_Named_Node {
public:
    Ifc_Coordinate_Reference_System() = default;
    explicit Ifc_Coordinate_Reference_System(const Step_Entity& record);
    // Deletes the holder node; its row entities stay with the entity table.
    ~Ifc_Coordinate_Reference_System() override;
    Ifc_Coordinate_Reference_System(const Ifc_Coordinate_Reference_System&) = delete;
    Ifc_Coordinate_Reference_System& operator=(const Ifc_Coordinate_Reference_System&) = delete;

    Ifc_Tree_Node* get_tree_node() const override { return holder; }
    bool set_tree_node(Ifc_Tree_Node* node) override;
    // Builds the holder's rows once, ignoring the node; a later call adds nothing.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Pooled_Text GeodeticDatum = nullptr;
    Ifc_Tree_Node* holder = nullptr;

protected:
    // The rows of the class, base rows first.
    virtual void add_reference_system_rows(Ifc_Tree_Node* group);
};

class Ifc_Geographic_CRS : public Ifc_Coordinate_Reference_System {
public:
    Ifc_Geographic_CRS() = default;
    explicit Ifc_Geographic_CRS(const Step_Entity& record);

    Pooled_Text PrimeMeridian = nullptr;
    Ifc_Node* AngleUnit = nullptr;
    Ifc_Node* HeightUnit = nullptr;

protected:
    void add_reference_system_rows(Ifc_Tree_Node* group) override;
};

class Ifc_Projected_CRS : public Ifc_Coordinate_Reference_System {
public:
    Ifc_Projected_CRS() = default;
    explicit Ifc_Projected_CRS(const Step_Entity& record);

    Pooled_Text VerticalDatum = nullptr;
    Pooled_Text MapProjection = nullptr;
    Pooled_Text MapZone = nullptr;
    Ifc_Node* MapUnit = nullptr;

protected:
    // The map unit gets no row.
    void add_reference_system_rows(Ifc_Tree_Node* group) override;
};

// Builds no mesh of its own; the horizontal sectioned solid lofts these fields.
class Ifc_Sectioned_Solid : public Ifc_Solid_Model {
public:
    Ifc_Sectioned_Solid() = default;
    explicit Ifc_Sectioned_Solid(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Node* Directrix = nullptr;
    Dptr_vct<Ifc_Profile_Def*> CrossSections{1};
};
