// The creators of the type table that are more than one class's constructor.
#include "model/registry/ifc_creator_tables.h"

#include "model/registry/generated/ifc_entity_classes.h"

#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_table.h"

#include "core/ifc_config.h"
#include "core/text_reason.h"
#include "platform/exception.h"
#include "step/generated/ifc_enum_literals.h"
#include "step/step_entity.h"
#include "step/step_id_map.h"
#include "step/step_reader_state.h"

#include <memory>

namespace {

constexpr Reason_Text entity_table_refused_entity{"txt_cache_entity_table_refused_entity",
                                                  u"the entity table refused a new entity"};

// The numbers of current_schema are compared by order as well as by equality, so a new schema's
// number must keep its place in the sequence.
constexpr int schema_ifc2x3 = 1;
constexpr int schema_ifc4x2 = 4;

// Without a configuration properties are read; only a configuration with the setting on turns them
// off.
bool reads_properties() {
    return main_config == nullptr || !main_config->dont_read_properties;
}

} // namespace

// The schema is looked up at each call, so current_schema must be set before the first such record
// is made: create_or_find_entity hands out an entity already made without coming here again. It
// also does the registering and refuses cycles, so records should be made through it.
Ifc_Node* create_schema_variant(const Step_Entity& record) {
    const bool ifc2x3 = current_schema == schema_ifc2x3;
    switch (record.type_code) {
    case IfcAsymmetricIShapeProfileDef:
        if (ifc2x3) return new Ifc_Asymmetric_IShape_Profile_Def_3(record);
        return new Ifc_Asymmetric_IShape_Profile_Def_4(record);
    case IfcDistributionControlElement:
        // An IFC2X3 distribution control element is a plain distribution element.
        if (ifc2x3) return new Ifc_Distribution_Element(record);
        return new Ifc_Distribution_Control_Element_4(record);
    case IfcIShapeProfileDef:
        if (ifc2x3) return new Ifc_IShape_Profile_Def_3(record);
        return new Ifc_IShape_Profile_Def_4(record);
    default:
        return nullptr;
    }
}

// The comparisons leave no schema without a class: 3 or lower gives the 4x1 class, 4 the 4x2
// class, 5 or higher the 4x3 class.
Ifc_Node* create_linear_placement_variant(const Step_Entity& record) {
    if (current_schema < schema_ifc4x2) return new Ifc_Linear_Placement_4x1(record);
    if (current_schema == schema_ifc4x2) return new Ifc_Linear_Placement_4x2(record);
    return new Ifc_Linear_Placement_4x3(record);
}

Ifc_Node* create_property_entity(const Step_Entity& record) {
    // The null leaves nothing in the entity table, so a later reference to the same property asks
    // here again and gets null again.
    if (!reads_properties()) return nullptr;
    switch (record.type_code) {
    case IfcComplexProperty:
        return new Ifc_Complex_Property(record);
    case IfcPropertyBoundedValue:
        return new Ifc_Property_Bounded_Value(record);
    case IfcPropertyEnumeratedValue:
        return new Ifc_Property_Enumerated_Value(record);
    case IfcPropertyListValue:
        return new Ifc_Property_List_Value(record);
    case IfcPropertyReferenceValue:
        return new Ifc_Property_Reference_Value(record);
    case IfcPropertySingleValue:
        return new Ifc_Property_Single_Value(record);
    case IfcQuantityArea:
        return new Ifc_Quantity_Area(record);
    case IfcQuantityCount:
        return new Ifc_Quantity_Count(record);
    case IfcQuantityLength:
        return new Ifc_Quantity_Length(record);
    case IfcQuantityTime:
        return new Ifc_Quantity_Time(record);
    case IfcQuantityVolume:
        return new Ifc_Quantity_Volume(record);
    case IfcQuantityWeight:
        return new Ifc_Quantity_Weight(record);
    case IfcQuantityNumber:
        return new Ifc_Quantity_Number(record);
    default:
        return nullptr; // the abstract property codes
    }
}

Ifc_Node* new_empty_distribution_control_element(int16_t type_code) {
    if (type_code != IfcDistributionControlElement) return nullptr;
    // Either way new_empty_entity stamps the code asked for on the result, so under IFC2X3 a plain
    // Ifc_Distribution_Element carries code 186: the type code alone doesn't tell the class.
    if (current_schema == schema_ifc2x3) return new Ifc_Distribution_Element();
    return new Ifc_Distribution_Control_Element_4();
}

Ifc_Node* new_registered_entity(int type_code) {
    std::unique_ptr<Ifc_Node> entity(new_empty_entity(type_code));
    // Tested before new_step_id, so a code without a creator uses up no id.
    if (entity == nullptr) return nullptr;
    // The id has to be set first, since register_entity is given nothing but the entity.
    entity->id = static_cast<int32_t>(new_step_id());
    if (!register_entity(entity.get())) throw Reason_Error(entity_table_refused_entity);
    // Given up only once the table has accepted the entity; until then a throw frees it.
    return entity.release();
}

Ifc_Node* new_named_unit(const char* name) {
    // The cast relies on the empty creator table making an Ifc_Context_Dependent_Unit for this
    // code.
    auto* unit = static_cast<Ifc_Context_Dependent_Unit*>(new_registered_entity(IfcContextDependentUnit));
    unit->UnitType = IFC_USERDEFINED;
    // A null name is treated as an empty one. The unit is already in the table here, its fields
    // being filled after registration.
    unit->symbol = bounded_unit_symbol(name == nullptr ? "" : name);
    return unit;
}
