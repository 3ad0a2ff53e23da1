/*
 * Fills the IFC4 material definitions, two system classes and the map conversion from the numbered
 * arguments of their STEP records. The constructors turn references into entity pointers, and the
 * renumber methods later carry those pointers from a source entity table to a target one. The map
 * conversion works differently: its constructors and apply_map_conversion write the shared
 * map_offset, so the order in which conversions are made decides the value that stays.
 */
#include "model/geometry/ifc_materials_ifc4.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/geometry/ifc_infrastructure_elements.h"
#include "model/core/ifc_profiles.h"

#include "step/step_entity.h"

OpenGL::Vector3d map_offset{0, 0, 0};

Ifc_Material_Layer_With_Offsets::Ifc_Material_Layer_With_Offsets(const Step_Entity& record)
    : Ifc_Material_Layer(record) {
    material_kind = material_kind_layer_with_offsets;
    // Arguments 0 to 6 belong to the plain layer, so the added ones start at 7.
    OffsetDirection = record.get_enum(7);
    first_offset = record.get_list_real(8, 0);
    // A list with a single offset leaves the second at 0.
    second_offset = record.list_count(8) > 1 ? record.get_list_real(8, 1) : 0.0;
}

Ifc_Material_Profile::Ifc_Material_Profile(const Step_Entity& record) : Ifc_Material_Definition(record) {
    material_kind = material_kind_profile;
    Name = pooled_or_null(record.get_string(0));
    Description = pooled_or_null(record.get_string(1));
    Material = entity_of_attribute(record, 2);
    Profile = referenced_as<Ifc_Profile_Def>(record, 3);
    // An absent priority and a written 0 both end as 0 and can't be told apart afterwards.
    Priority = record.get_optional_integer(4).value_or(0);
    Category = pooled_or_null(record.get_string(5));
}

void Ifc_Material_Profile::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // Tested before any pointer is touched, so an entity reached through several references does
    // not have its already replaced pointers looked up again.
    if (visited) return;
    renumber_entity(Material, target, source);
    renumber_entity(Profile, target, source);
    Ifc_Material_Definition::renumber(target, source);
}

Ifc_Material_Profile_Set::Ifc_Material_Profile_Set(const Step_Entity& record)
    : Ifc_Material_Definition(record) {
    material_kind = material_kind_profile_set;
    Name = pooled_or_null(record.get_string(0));
    Description = pooled_or_null(record.get_string(1));
    read_reference_list(record, 2, MaterialProfiles);
    CompositeProfile = entity_of_attribute(record, 3);
}

void Ifc_Material_Profile_Set::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_items(MaterialProfiles, target, source);
    renumber_entity(CompositeProfile, target, source);
    Ifc_Material_Definition::renumber(target, source);
}

Ifc_Material_Profile_Set_Usage::Ifc_Material_Profile_Set_Usage(const Step_Entity& record)
    : Ifc_Material_Definition(record) {
    material_kind = material_kind_profile_set_usage;
    ForProfileSet = entity_of_attribute(record, 0);
    CardinalPoint = record.get_integer(1);
    ReferenceExtent = record.get_real(2);
}

void Ifc_Material_Profile_Set_Usage::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ForProfileSet, target, source);
    Ifc_Material_Definition::renumber(target, source);
}

Ifc_Material_Constituent::Ifc_Material_Constituent(const Step_Entity& record)
    : Ifc_Material_Definition(record) {
    Name = pooled_or_null(record.get_string(0));
    Description = pooled_or_null(record.get_string(1));
    Material = entity_of_attribute(record, 2);
    // Stays empty when the record gives no fraction, so a reader can tell that from a fraction of
    // 0.
    Fraction = record.get_optional_real(3);
    Category = pooled_or_null(record.get_string(4));
}

void Ifc_Material_Constituent::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(Material, target, source);
    Ifc_Material_Definition::renumber(target, source);
}

Ifc_Material_Constituent_Set::Ifc_Material_Constituent_Set(const Step_Entity& record)
    : Ifc_Material_Definition(record) {
    Name = pooled_or_null(record.get_string(0));
    Description = pooled_or_null(record.get_string(1));
}

Ifc_Building_System::Ifc_Building_System(const Step_Entity& record) : Ifc_Object(record) {
    // The long name is argument 6 here but argument 5 in a distribution system, where it stands
    // before the predefined type.
    append_to_name(*this, record, 6);
}

Ifc_Distribution_System::Ifc_Distribution_System(const Step_Entity& record) : Ifc_Object(record) {
    append_to_name(*this, record, 5);
}

Ifc_Map_Conversion::Ifc_Map_Conversion() {
    // Even a default-made conversion clears the offset of the whole model, so none may be made
    // after the record's offset has been set.
    map_offset = OpenGL::Vector3d(0, 0, 0);
}

Ifc_Map_Conversion::Ifc_Map_Conversion(const Step_Entity& record) : Ifc_Coordinate_Operation(record) {
    // The offset goes into the shared variable, not into this object: after a second conversion,
    // get_map_offset of the first returns the second's values too.
    map_offset = OpenGL::Vector3d(record.get_real(2), record.get_real(3), record.get_real(4));
    XAxisAbscissa = record.get_real(5);
    XAxisOrdinate = record.get_real(6);
    Scale = record.get_real(7);
}

// The entity of the record is made (or found) through the registry, so that the
// table owns it; reading the record again sets the offset also when the entity
// existed already, and the last conversion applied wins.
void apply_map_conversion(const Step_Entity& record) {
    if (Ifc_Node* existing = entity_by_id(static_cast<int32_t>(record.id)))
        if (dynamic_cast<Ifc_Map_Conversion*>(existing) != nullptr) {
            // Only the offset is refreshed; the axis values and Scale of the existing entity stay
            // as they were.
            map_offset = OpenGL::Vector3d(record.get_real(2), record.get_real(3), record.get_real(4));
            return;
        }
    create_or_find_entity(&record);
}
