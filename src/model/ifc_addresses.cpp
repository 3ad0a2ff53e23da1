/*
 * Fills address entities from the positional arguments of their STEP records. The base constructor
 * takes arguments 0 to 2 and the postal and telecom constructors go on from 3, so a shifted index
 * would put text in the wrong field.
 */
#include "model/ifc_addresses.h"

#include "model/ifc_entity_registry.h"

#include "step/step_entity.h"

Ifc_Address::Ifc_Address(const Step_Entity& record) : Ifc_Node(record) {
    Purpose = record.get_enum(0);
    Description = pooled_or_null(record.get_string(1));
    UserDefinedPurpose = pooled_or_null(record.get_string(2));
}

void Ifc_Address::add_address_rows(Ifc_Tree_Node*) {}

Ifc_Postal_Address::Ifc_Postal_Address(const Step_Entity& record) : Ifc_Address(record) {
    InternalLocation = pooled_or_null(record.get_string(3));
    AddressLines = join_step_text_list(record, 4);
    PostalBox = pooled_or_null(record.get_string(5));
    Town = pooled_or_null(record.get_string(6));
    Region = pooled_or_null(record.get_string(7));
    PostalCode = pooled_or_null(record.get_string(8));
    Country = pooled_or_null(record.get_string(9));
}

// A record of eight arguments ends at index 7: its count of 8 fails the test for 9 below, and
// MessagingIDs keeps its initial value.
Ifc_Telecom_Address::Ifc_Telecom_Address(const Step_Entity& record) : Ifc_Address(record) {
    TelephoneNumbers = join_step_text_list(record, 3);
    FacsimileNumbers = join_step_text_list(record, 4);
    PagerNumber = pooled_or_null(record.get_string(5));
    ElectronicMailAddresses = join_step_text_list(record, 6);
    WWWHomePageURL = pooled_or_null(record.get_string(7));
    // IFC2X3 records end before MessagingIDs.
    if (record.param_count() >= 9) MessagingIDs = join_step_text_list(record, 8);
}
