// IFC4 material definitions the first material family leaves out (layers with
// offsets, profiles and profile sets with their usage, constituents and their
// sets), the two system classes that lengthen their names, and the map
// conversion that records the model's map offset.
#pragma once

#include "core/dptr_vct.h"
#include "geometry/math_types.h"
#include "model/registry/generated/ifc_coordinate_operation.h"
#include "model/product/ifc_materials.h"
#include "model/core/ifc_roots.h"

#include <cstdint>
#include <optional>

class Ifc_Profile_Def;

constexpr uint8_t material_kind_layer_with_offsets = 5;
constexpr uint8_t material_kind_profile = 6;
constexpr uint8_t material_kind_profile_set = 7;
constexpr uint8_t material_kind_profile_set_usage = 8;

// Cached, read back and shown as a plain layer: the offsets stay out of the cache.
class Ifc_Material_Layer_With_Offsets : public Ifc_Material_Layer {
public:
    Ifc_Material_Layer_With_Offsets() { material_kind = material_kind_layer_with_offsets; }
    explicit Ifc_Material_Layer_With_Offsets(const Step_Entity& record);

    int16_t OffsetDirection = -1;
    double first_offset = 0;
    double second_offset = 0;
};

class Ifc_Material_Profile : public Ifc_Material_Definition {
public:
    Ifc_Material_Profile() { material_kind = material_kind_profile; }
    explicit Ifc_Material_Profile(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
    Ifc_Node* Material = nullptr;
    Ifc_Profile_Def* Profile = nullptr;
    int32_t Priority = 0;
    Pooled_Text Category = nullptr;
};

class Ifc_Material_Profile_Set : public Ifc_Material_Definition {
public:
    Ifc_Material_Profile_Set() { material_kind = material_kind_profile_set; }
    explicit Ifc_Material_Profile_Set(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
    // In file order; references that do not resolve are left out.
    Dptr_vct<Ifc_Node*> MaterialProfiles{1};
    Ifc_Node* CompositeProfile = nullptr;
};

class Ifc_Material_Profile_Set_Usage : public Ifc_Material_Definition {
public:
    Ifc_Material_Profile_Set_Usage() { material_kind = material_kind_profile_set_usage; }
    explicit Ifc_Material_Profile_Set_Usage(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Ifc_Node* ForProfileSet = nullptr;
    int32_t CardinalPoint = 0;
    double ReferenceExtent = 0;
};

// Registered under the id and type code of their records like every entity, so
// that the entity table holds each once and frees each once.
class Ifc_Material_Constituent : public Ifc_Material_Definition {
public:
    Ifc_Material_Constituent() = default;
    explicit Ifc_Material_Constituent(const Step_Entity& record);

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;

    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
    Ifc_Node* Material = nullptr;
    std::optional<double> Fraction;
    Pooled_Text Category = nullptr;
};

// MaterialConstituents is not read: the constituents find their way through the
// material associations.
class Ifc_Material_Constituent_Set : public Ifc_Material_Definition {
public:
    Ifc_Material_Constituent_Set() = default;
    explicit Ifc_Material_Constituent_Set(const Step_Entity& record);

    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
};

class Ifc_Building_System : public Ifc_Object {
public:
    Ifc_Building_System() = default;
    explicit Ifc_Building_System(const Step_Entity& record);
};

class Ifc_Distribution_System : public Ifc_Object {
public:
    Ifc_Distribution_System() = default;
    explicit Ifc_Distribution_System(const Step_Entity& record);
};

// The model's map offset (Eastings, Northings, OrthogonalHeight of the last map
// conversion read): zero at start-up and before every model file is loaded.
// Loading thread only.
extern OpenGL::Vector3d map_offset;

class Ifc_Map_Conversion : public Ifc_Coordinate_Operation {
public:
    // Resets the map offset, as the cache reader of a model does.
    Ifc_Map_Conversion();
    // Sets the map offset from arguments 2 to 4.
    explicit Ifc_Map_Conversion(const Step_Entity& record);

    virtual OpenGL::Vector3d get_map_offset() const { return map_offset; }

    double XAxisAbscissa = 0;
    double XAxisOrdinate = 0;
    double Scale = 0;
};

// The map conversion's lasting effect for the tree builder: the offset of the
// record, through an entity made for it and registered under its own id (or the
// one already there), never a second unregistered object.
void apply_map_conversion(const Step_Entity& record);
