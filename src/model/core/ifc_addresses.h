// Postal and telecom addresses of actors, organisations, sites and buildings; their lists of
// lines and numbers are joined into one text each.
#pragma once

#include "model/core/ifc_node.h"

class Ifc_Address : public Ifc_Node {
public:
    Ifc_Address() = default;
    explicit Ifc_Address(const Step_Entity& record);

    // Block {Purpose, Description, UserDefinedPurpose}. Records of older caches end after the
    // node part; they read back as an address without texts.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    // Slot 29: the address's rows under the node of the entity that holds it.
    virtual void add_address_rows(Ifc_Tree_Node* parent);

    int16_t Purpose = -1;
    Pooled_Text Description = nullptr;
    Pooled_Text UserDefinedPurpose = nullptr;
};

class Ifc_Postal_Address : public Ifc_Address {
public:
    Ifc_Postal_Address() = default;
    explicit Ifc_Postal_Address(const Step_Entity& record);

    // Block {the seven texts in field order}, the address lines joined as read from the file.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // In a "Postal address" group of its own.
    void add_address_rows(Ifc_Tree_Node* parent) override;

    Pooled_Text InternalLocation = nullptr;
    Pooled_Text AddressLines = nullptr;
    Pooled_Text PostalBox = nullptr;
    Pooled_Text Town = nullptr;
    Pooled_Text Region = nullptr;
    Pooled_Text PostalCode = nullptr;
    Pooled_Text Country = nullptr;
};

class Ifc_Telecom_Address : public Ifc_Address {
public:
    Ifc_Telecom_Address() = default;
    explicit Ifc_Telecom_Address(const Step_Entity& record);

    // Block {the six texts in field order}, the lists joined as read from the file.
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    // In a "Telecom address" group of its own.
    void add_address_rows(Ifc_Tree_Node* parent) override;

    Pooled_Text TelephoneNumbers = nullptr;
    Pooled_Text FacsimileNumbers = nullptr;
    Pooled_Text PagerNumber = nullptr;
    Pooled_Text ElectronicMailAddresses = nullptr;
    Pooled_Text WWWHomePageURL = nullptr;
    Pooled_Text MessagingIDs = nullptr;
};
