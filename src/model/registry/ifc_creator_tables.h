// The two tables by STEP type code through which every entity object is made:
// from a parsed record while a file loads, and empty for the binary model cache
// and the program's own synthetic entities.
#pragma once

#include "step/generated/ifc_entity_types.h"

#include <cstdint>

class Ifc_Node;
struct Step_Entity;

// A new entity built from the record, not registered; null for a type without an
// entity class. Throws what the class's constructor throws.
using Ifc_Record_Creator = Ifc_Node* (*)(const Step_Entity& record);
// A new entity in its empty state (type code still 0); one function may serve
// several codes, so it is told the code.
using Ifc_Empty_Creator = Ifc_Node* (*)(int16_t type_code);

// Null entries: records of the code make no entity, or the cache does not keep it.
extern const Ifc_Record_Creator record_creator_table[ifc_type_count];
extern const Ifc_Empty_Creator empty_creator_table[ifc_type_count];

// The class each creator makes, null where it makes none; for the codes whose class
// depends on the schema, the class of an IFC4 file. For reports and checks.
struct Entity_Class_Names {
    const char* from_record;
    const char* from_cache;
};
extern const Entity_Class_Names entity_class_names[ifc_type_count];

// Codes 59, 186 and 310: the IFC2X3 class when current_schema is 1, else the IFC4 one.
Ifc_Node* create_schema_variant(const Step_Entity& record);
// Code 952: the class of the IFC4X1, IFC4X2 or IFC4X3 linear placement by current_schema.
Ifc_Node* create_linear_placement_variant(const Step_Entity& record);
// Property and quantity codes: null while the setting dont_read_properties is on,
// and always for the abstract property codes.
Ifc_Node* create_property_entity(const Step_Entity& record);
// Code 186 from the cache: by current_schema like its record creator.
Ifc_Node* new_empty_distribution_control_element(int16_t type_code);

// new_empty_entity, then a fresh STEP id (new_step_id) and registration in the current
// entity table. Null for a code without empty creator; throws Exception when the
// table refuses the entity (which is then freed).
Ifc_Node* new_registered_entity(int type_code);
// A registered IfcContextDependentUnit of UnitType USERDEFINED whose unit text is a
// copy of the name: the units plug-ins give with property values.
Ifc_Node* new_named_unit(const char* name);
