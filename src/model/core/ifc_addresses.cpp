/*
 * Fills addresses from STEP records, carries them through the cache and lists them as rows in the
 * property tree. Each step is layered: the base class handles the three fields common to both
 * kinds, and the postal or telecom class adds its own after it. In the cache this gives the node
 * part, the common block and then the kind's block, and reading must follow the same order. The
 * fields in a block carry no names, so a text is known only by its position.
 */
#include "model/core/ifc_addresses.h"

#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/product/ifc_property_sets.h"
#include "model/product/ifc_tree_node.h"

#include "core/kv_buff.h"
#include "step/step_entity.h"

#include <initializer_list>

// Takes attributes 0 to 2; the derived constructors go on from index 3.
Ifc_Address::Ifc_Address(const Step_Entity& record) : Ifc_Node(record) {
    Purpose = record.get_enum(0);
    Description = pooled_or_null(record.get_string(1));
    UserDefinedPurpose = pooled_or_null(record.get_string(2));
}

namespace {

// Type code of the address groups (IfcPostalAddress).
constexpr int address_group_type = 399;

// Zero-terminated texts: an address line list has no length limit of its own, and a
// counted text longer than its 16-bit count would fail the whole cache write.
void write_texts(KvBuff& record, std::initializer_list<Pooled_Text> texts) {
    // All the texts go into a single block, so one read_buffer call brings them back together.
    Kv_Record_Block block;
    for (Pooled_Text text : texts)
        block.write_wstr(text);
    record.write_buffer(block);
}

// A level written by an older program has no block: the fields keep their defaults.
void read_texts(KvBuff& record, KvBuff& scratch, std::initializer_list<Pooled_Text*> texts) {
    if (!record.read_buffer(scratch)) return;
    // Each read takes the next text from scratch, so the pointers must stand in the order in which
    // write_texts was given the values.
    for (Pooled_Text* text : texts)
        *text = read_interned_wstr(scratch);
}

// A caption with its text. The rows live in the caller's braced list, which lasts only until the
// call ends.
struct Text_Row {
    const char16_t* caption;
    Pooled_Text text;
};

// A group of the address's kind appended under the parent, holding the rows every address
// has, then the kind's own. Without a group (none could be made) the rows stay unlinked.
void add_address_group(Ifc_Address& address, Ifc_Tree_Node* parent, const char16_t* caption,
                       std::initializer_list<Text_Row> rows) {
    // Both kinds use the same group type; the caption tells them apart.
    Ifc_Tree_Node* group = new_property_set_node(address_group_type, UnicodeString(caption), 0);
    // Linked before any row is added, so the group appears under the parent whichever texts the
    // address has.
    if (group != nullptr && parent != nullptr) parent->append_child(group);
    // The qualified name bypasses virtual dispatch. A plain call would reach the derived override,
    // which calls this function again, without end.
    address.Ifc_Address::add_address_rows(group);
    for (const Text_Row& row : rows)
        add_nonempty_text_row(group, row.caption, row.text);
}

} // namespace

void Ifc_Address::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    // The common fields get a block of their own, apart from the kind's texts, so the base class
    // can read them without knowing which kind follows.
    Kv_Record_Block block;
    block.write_short(Purpose);
    block.write_wstr(Description);
    block.write_wstr(UserDefinedPurpose);
    record.write_buffer(block);
}

void Ifc_Address::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    // Without a block the three fields keep their initial values; a derived read_cache still goes
    // on to try its own block.
    if (!record.read_buffer(scratch)) return;
    // The fallback equals the field's initial value, so a missing purpose looks the same as in a
    // new address.
    Purpose = scratch.read_short_or(-1);
    Description = read_interned_wstr(scratch);
    UserDefinedPurpose = read_interned_wstr(scratch);
}

void Ifc_Address::add_address_rows(Ifc_Tree_Node* parent) {
    add_enum_row(parent, u"Purpose", Purpose);
    add_nonempty_text_row(parent, u"Description", Description);
    add_nonempty_text_row(parent, u"User defined purpose", UserDefinedPurpose);
}

Ifc_Postal_Address::Ifc_Postal_Address(const Step_Entity& record) : Ifc_Address(record) {
    InternalLocation = pooled_or_null(record.get_string(3));
    // Attribute 4 is a list and is joined into one text; the attributes around it are single
    // strings.
    AddressLines = join_step_text_list(record, 4);
    PostalBox = pooled_or_null(record.get_string(5));
    Town = pooled_or_null(record.get_string(6));
    Region = pooled_or_null(record.get_string(7));
    PostalCode = pooled_or_null(record.get_string(8));
    Country = pooled_or_null(record.get_string(9));
}

// Attributes 3, 4, 6 and 8 are lists, joined into one text each. Index 8 exists only in a record
// of nine or more parameters; with eight, MessagingIDs stays null.
Ifc_Telecom_Address::Ifc_Telecom_Address(const Step_Entity& record) : Ifc_Address(record) {
    TelephoneNumbers = join_step_text_list(record, 3);
    FacsimileNumbers = join_step_text_list(record, 4);
    PagerNumber = pooled_or_null(record.get_string(5));
    ElectronicMailAddresses = join_step_text_list(record, 6);
    WWWHomePageURL = pooled_or_null(record.get_string(7));
    // IFC2X3 records end before MessagingIDs.
    if (record.param_count() >= 9) MessagingIDs = join_step_text_list(record, 8);
}

void Ifc_Postal_Address::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Address::write_cache(record, scratch, file);
    // The base call above must come first, as the reader expects the common block before this one.
    // This list and the one in read_cache have to change together: swapping Town and Region in one
    // alone would exchange their values on reading.
    write_texts(record, {InternalLocation, AddressLines, PostalBox, Town, Region, PostalCode, Country});
}

void Ifc_Postal_Address::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Address::read_cache(record, scratch);
    read_texts(record, scratch,
               {&InternalLocation, &AddressLines, &PostalBox, &Town, &Region, &PostalCode, &Country});
}

void Ifc_Telecom_Address::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Address::write_cache(record, scratch, file);
    // MessagingIDs is written even when the record had none, so the block holds six texts for
    // either schema.
    write_texts(record, {TelephoneNumbers, FacsimileNumbers, PagerNumber, ElectronicMailAddresses,
                         WWWHomePageURL, MessagingIDs});
}

void Ifc_Telecom_Address::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Address::read_cache(record, scratch);
    // Same order as in write_cache. The addresses passed are those of the members, so the texts
    // are set in place, and stay as they were if there is no block.
    read_texts(record, scratch,
               {&TelephoneNumbers, &FacsimileNumbers, &PagerNumber, &ElectronicMailAddresses, &WWWHomePageURL,
                &MessagingIDs});
}

// Replaces the base rows with a group that contains them: purpose, description and user defined
// purpose come first, then these seven in field order.
void Ifc_Postal_Address::add_address_rows(Ifc_Tree_Node* parent) {
    add_address_group(*this, parent, u"Postal address",
                      {{u"Internal location", InternalLocation},
                       {u"Address lines", AddressLines},
                       {u"Postal box", PostalBox},
                       {u"Town", Town},
                       {u"Region", Region},
                       {u"Postal code", PostalCode},
                       {u"Country", Country}});
}

// Works as the postal version does, with the common rows ahead of these six. The joined lists take
// one row each, however many numbers they hold.
void Ifc_Telecom_Address::add_address_rows(Ifc_Tree_Node* parent) {
    add_address_group(*this, parent, u"Telecom address",
                      {{u"Telephone numbers", TelephoneNumbers},
                       {u"Facsimile numbers", FacsimileNumbers},
                       {u"Pager number", PagerNumber},
                       {u"Electronic mail addresses", ElectronicMailAddresses},
                       {u"www home page ulr", WWWHomePageURL},
                       {u"Messaging ids", MessagingIDs}});
}
