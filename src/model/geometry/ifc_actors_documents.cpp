/*
 * Reads IFC actors (people, organizations and their roles), document information, document
 * references and approvals from STEP records, shows them as property rows, and stores them in a
 * binary cache. The constructors take arguments by position, with current_schema choosing the
 * layout where IFC2X3 differs, and actors that may be one of three types are wrapped in an
 * Ifc_Actor_Select. Rows are built on demand by fill_property_panel, once, under a holder node
 * that the entity keeps and frees. Each write_cache has a read_cache that must take the same
 * fields in the same order, since the blocks carry no field names; referenced entities are written
 * first and then named by cache id. The apply functions at the end link documents and approvals to
 * objects and to each other from relationship records, creating or finding the entities they need.
 */
#include "model/geometry/ifc_actors_documents.h"

#include "model/core/ifc_addresses.h"
#include "model/registry/ifc_attribute_rows.h"
#include "model/registry/ifc_entity_registry.h"
#include "model/registry/ifc_entity_trees.h"
#include "model/product/ifc_property_sets.h"
#include "model/core/ifc_roots.h"
#include "model/product/ifc_tree_node.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <string>
#include <unordered_set>

namespace {

// The value of current_schema for an IFC2X3 model. The comparisons below treat every other value
// as the later argument layout.
constexpr int schema_ifc2x3 = 1;

// Writes exactly n texts and no count, so the reader must pass the same n to read_texts; a
// different n would shift everything that follows in the block.
void write_texts(KvBuff& block, const Pooled_Text* texts, int n) {
    for (int i = 0; i < n; ++i)
        write_pooled_text(block, texts[i]);
}

void read_texts(KvBuff& block, Pooled_Text* texts, int n) {
    for (int i = 0; i < n; ++i)
        texts[i] = read_pooled_text(block);
}

// Gives null both for no select and for a select without an actor, so the cache writers need not
// tell the two apart.
Ifc_Node* actor_of(const std::unique_ptr<Ifc_Actor_Select>& select) {
    return select != nullptr ? select->actor() : nullptr;
}

// Rebuilds a select from the id that write_cache stored. Id 0 means no select at all. Any other id
// gives a select, but one holding null when the id finds no entity or finds one that is not a
// person, an organization or a pair of them; add_actor_rows then adds nothing for it.
std::unique_ptr<Ifc_Actor_Select> select_of_cached(uint32_t id) {
    if (id == 0) return nullptr;
    Ifc_Node* actor = entity_by_cached_id(id);
    return std::make_unique<Ifc_Actor_Select>(actor != nullptr && is_actor_type(actor->type_code) ? actor
                                                                                                  : nullptr);
}

// Appends each object definition of list argument 4 to the list, and the relating
// entity to the object's related objects.
void associate_objects(const Step_Entity& record, Ifc_Node* relating, Dptr_vct<Ifc_Node*>& objects) {
    const uint32_t n = record.list_count(4);
    // An object listed again is not associated again: a crafted file that listed one wall a million
    // times gave the document a million nodes in its tree (and the wall a million rows).
    std::unordered_set<const Ifc_Node*> seen;
    for (uint32_t j = 0; j < n; ++j) {
        auto* object = entity_of_step_id_as<Ifc_Object_Definition>(record.get_list_reference_id(4, j));
        // The null test comes first, so null never enters the set. insert(...).second is false for
        // an object already met: a list of A, B, A associates A and B, in that order. The set
        // lives for one call and does not know of objects that an earlier relationship added.
        if (object == nullptr || !seen.insert(object).second) continue;
        objects.add(object);
        object->add_related(relating);
    }
}

// A group of rows (a synthetic property set), hung under its parent later.
Ifc_Tree_Node* new_rows_group(int type_code, const char16_t* caption) {
    return new_property_set_node(type_code, UnicodeString(caption), property_set_from_file);
}

// Both lists hold plain Ifc_Node pointers, so each item is cast before use, and one of another
// class is passed over without a row. Roles come before addresses.
void add_role_and_address_rows(Ifc_Tree_Node* group, const Dptr_vct<Ifc_Node*>& roles,
                               const Dptr_vct<Ifc_Node*>& addresses) {
    for (Ifc_Node* item : roles)
        if (const auto* role = dynamic_cast<const Ifc_Actor_Role*>(item))
            add_enum_or_user_defined_row(group, u"Actor role", role->Role, role->UserDefinedRole);
    for (Ifc_Node* item : addresses)
        if (auto* address = dynamic_cast<Ifc_Address*>(item)) address->add_address_rows(group);
}

// Captions and texts are paired by index, so both arrays need at least n elements in the same
// order. An empty text takes its caption with it: no row is added.
void add_texts(Ifc_Tree_Node* group, const char16_t* const* captions, const Pooled_Text* texts, int n) {
    for (int i = 0; i < n; ++i)
        add_nonempty_text_row(group, captions[i], texts[i]);
}

// A group of one actor under the holder node, left out when it stays empty.
void add_actor_group(Ifc_Tree_Node* holder, const char16_t* caption,
                     const std::unique_ptr<Ifc_Actor_Select>& actor) {
    if (actor == nullptr) return;
    // The group carries the IfcApproval type code for each caller, the document owner's group
    // included; only the caption tells them apart.
    Ifc_Tree_Node* group = new_rows_group(IfcApproval, caption);
    if (group == nullptr) return;
    actor->add_actor_rows(group);
    // The group is hung last because only after add_actor_rows has run is it known whether it has
    // any content.
    add_group_node_if_not_empty(holder, group);
}

bool holds_person_and_organization(const std::unique_ptr<Ifc_Actor_Select>& select) {
    return select != nullptr && dynamic_cast<const Ifc_Person_And_Organization*>(select->actor()) != nullptr;
}

// With two editors or more, each person and organization gets a group of its own;
// the other editors stay straight under "Editors".
void add_editor_groups(Ifc_Tree_Node* holder, const std::vector<std::unique_ptr<Ifc_Actor_Select>>& editors) {
    if (editors.empty()) return;
    Ifc_Tree_Node* group = new_rows_group(IfcDocumentInformation, u"Editors");
    if (group == nullptr) return;
    for (const auto& editor : editors) {
        if (editor == nullptr) continue;
        Ifc_Tree_Node* target = group;
        // The size counts null entries too, as the list keeps one entry for each editor named in
        // the file. A pair listed beside one unresolved editor therefore still gets a group of its
        // own, while a pair that is the sole editor puts its person and organization groups
        // straight under "Editors".
        if (editors.size() >= 2 && holds_person_and_organization(editor)) {
            target = new_rows_group(IfcPersonAndOrganization, u"Person and Organization");
            if (target == nullptr) continue;
            // Hung before it is filled and without the test for emptiness that the outer group
            // gets below.
            group->add_child(target);
        }
        editor->add_actor_rows(target);
    }
    add_group_node_if_not_empty(holder, group);
}

} // namespace

// The three types that add_actor_rows can show. A type added here needs a branch there as well, or
// its select would hold an actor that yields no rows.
bool is_actor_type(int type_code) {
    return type_code == IfcOrganization || type_code == IfcPerson || type_code == IfcPersonAndOrganization;
}

// Turns list argument i into one text with an item on each line, so that a list of names fits a
// single property row. Returns null for an empty list, and also when there is no current strings
// pool to hold the result.
Pooled_Text join_lines_of(const Step_Entity& record, uint32_t i) {
    const uint32_t n = record.list_count(i);
    if (n == 0 || current_strings_pool == nullptr) return nullptr;
    std::u16string joined;
    for (uint32_t j = 0; j < n; ++j) {
        const char16_t* text = record.get_list_string(i, j);
        // The break depends on the index and not on what has been joined so far, so a missing item
        // leaves an empty line: "A", null, "B" becomes "A", an empty line, then "B".
        if (j != 0) joined += u"\r\n";
        if (text != nullptr) joined += text;
    }
    return pooled_or_null(current_strings_pool->add(joined.c_str(), static_cast<int>(joined.size())));
}

// Role is kept as the enum's number. The user-defined text is kept beside it, and
// add_role_and_address_rows hands both over for one row.
Ifc_Actor_Role::Ifc_Actor_Role(const Step_Entity& record) : Ifc_Node(record) {
    Role = record.get_enum(0);
    UserDefinedRole = pooled_or_null(record.get_string(1));
    Description = pooled_or_null(record.get_string(2));
}

// The base writes its part first, and this class then adds a block of its own to the same record.
// The block is a local buffer because scratch is lent to the other writers.
void Ifc_Actor_Role::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_short(Role);
    write_pooled_text(block, UserDefinedRole);
    write_pooled_text(block, Description);
    record.write_buffer(block);
}

// The base must read first, as its part stands ahead of this block in the record. It also gets the
// same scratch buffer, so this class's block is loaded into scratch only after the base has
// finished with it.
void Ifc_Actor_Role::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    Role = scratch.read_short();
    UserDefinedRole = read_pooled_text(scratch);
    Description = read_pooled_text(scratch);
}

Ifc_Organization::Ifc_Organization(const Step_Entity& record) : Ifc_Node(record) {
    Identification = pooled_or_null(record.get_string(0));
    Name = pooled_or_null(record.get_string(1));
    Description = pooled_or_null(record.get_string(2));
    read_reference_list(record, 3, Roles);
    read_reference_list(record, 4, Addresses);
}

void Ifc_Organization::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // The order of this array is the order in the block; read_cache takes the three texts back one
    // by one in the same sequence.
    const Pooled_Text texts[3] = {Identification, Name, Description};
    write_texts(block, texts, 3);
    record.write_buffer(block);
}

void Ifc_Organization::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    Identification = read_pooled_text(scratch);
    Name = read_pooled_text(scratch);
    Description = read_pooled_text(scratch);
}

Ifc_Person::Ifc_Person(const Step_Entity& record) : Ifc_Node(record) {
    Identification = pooled_or_null(record.get_string(0));
    FamilyName = pooled_or_null(record.get_string(1));
    GivenName = pooled_or_null(record.get_string(2));
    // Arguments 3 to 5 are lists of strings, unlike the single strings before them, and each is
    // folded into one text by join_lines_of.
    MiddleNames = join_lines_of(record, 3);
    PrefixTitles = join_lines_of(record, 4);
    SuffixTitles = join_lines_of(record, 5);
    read_reference_list(record, 6, Roles);
    read_reference_list(record, 7, Addresses);
}

void Ifc_Person::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    // This order is repeated by the index assignments in read_cache: position 3 is MiddleNames in
    // both. Changing one side alone would put texts under the wrong captions after a load from the
    // cache.
    const Pooled_Text texts[6] = {Identification, FamilyName,   GivenName,
                                  MiddleNames,    PrefixTitles, SuffixTitles};
    write_texts(block, texts, 6);
    record.write_buffer(block);
}

void Ifc_Person::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    Pooled_Text texts[6] = {};
    read_texts(scratch, texts, 6);
    Identification = texts[0];
    FamilyName = texts[1];
    GivenName = texts[2];
    MiddleNames = texts[3];
    PrefixTitles = texts[4];
    SuffixTitles = texts[5];
}

// Either half may end up null; the row functions accept that, so a pair with only an organization
// still shows the organization.
Ifc_Person_And_Organization::Ifc_Person_And_Organization(const Step_Entity& record) : Ifc_Node(record) {
    ThePerson = referenced_as<Ifc_Person>(record, 0);
    TheOrganization = referenced_as<Ifc_Organization>(record, 1);
    read_reference_list(record, 2, Roles);
}

void Ifc_Person_And_Organization::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The person, the organization and the roles go out ahead of this entity's own record. The
    // block below holds only their cache ids, which read_cache looks up to find the entities
    // again.
    write_referenced_entity(ThePerson, scratch, file);
    write_referenced_entity(TheOrganization, scratch, file);
    write_item_records(Roles, scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(ThePerson));
    block.write_uint(cache_id_of(TheOrganization));
    write_item_ids(Roles, block);
    record.write_buffer(block);
}

void Ifc_Person_And_Organization::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    ThePerson = cached_entity_as<Ifc_Person>(scratch.read_uint());
    TheOrganization = cached_entity_as<Ifc_Organization>(scratch.read_uint());
    // Emptied first so that the list holds just the roles the block names.
    Roles.clear();
    read_item_ids(Roles, scratch);
}

// Has three outcomes: null for no record, a select holding null for a record of a type that is no
// actor, and otherwise a select holding the entity. The type code is tested before
// create_or_find_entity, so a record of a wrong type is not turned into an entity from here.
std::unique_ptr<Ifc_Actor_Select> Ifc_Actor_Select::of_record(const Step_Entity* record) {
    if (record == nullptr) return nullptr;
    Ifc_Node* actor = is_actor_type(record->type_code) ? create_or_find_entity(record) : nullptr;
    return std::make_unique<Ifc_Actor_Select>(actor);
}

// Collects the rows in a loose group and hangs it under the node only if something was added. A
// null organization does nothing, which lets the pair's branch in add_actor_rows pass its halves
// on unchecked.
void add_organization_rows(const Ifc_Organization* organization, Ifc_Tree_Node* node) {
    if (organization == nullptr) return;
    Ifc_Tree_Node* group = new_rows_group(IfcOrganization, u"Organization");
    if (group == nullptr) return;
    add_nonempty_text_row(group, u"Identification", organization->Identification);
    add_nonempty_text_row(group, u"Name", organization->Name);
    add_nonempty_text_row(group, u"Description", organization->Description);
    add_role_and_address_rows(group, organization->Roles, organization->Addresses);
    add_group_node_if_not_empty(node, group);
}

// Works as add_organization_rows does. The captions and the texts below must stay in step, since
// add_texts matches them by index alone.
void add_person_rows(const Ifc_Person* person, Ifc_Tree_Node* node) {
    if (person == nullptr) return;
    static constexpr const char16_t* captions[6] = {u"Identification", u"Family name",   u"Given name",
                                                    u"Middle names",   u"Prefix titles", u"Suffix titles"};
    const Pooled_Text texts[6] = {person->Identification, person->FamilyName,   person->GivenName,
                                  person->MiddleNames,    person->PrefixTitles, person->SuffixTitles};
    Ifc_Tree_Node* group = new_rows_group(IfcPerson, u"Person");
    if (group == nullptr) return;
    add_texts(group, captions, texts, 6);
    add_role_and_address_rows(group, person->Roles, person->Addresses);
    add_group_node_if_not_empty(node, group);
}

// Chooses the rows by the actor's class. A select holding null fails each cast and adds nothing. A
// person and organization pair gives two sibling groups, the person first.
void Ifc_Actor_Select::add_actor_rows(Ifc_Tree_Node* node) const {
    if (const auto* organization = dynamic_cast<const Ifc_Organization*>(actor_)) {
        add_organization_rows(organization, node);
    } else if (const auto* person = dynamic_cast<const Ifc_Person*>(actor_)) {
        add_person_rows(person, node);
    } else if (const auto* pair = dynamic_cast<const Ifc_Person_And_Organization*>(actor_)) {
        add_person_rows(pair->ThePerson, node);
        add_organization_rows(pair->TheOrganization, node);
    }
}

// Takes 17 arguments: texts from 0 to 7, the owner at 8, the editors at 9, five more texts from 10
// to 14, and two enums at 15 and 16.
Ifc_Document_Information::Ifc_Document_Information(const Step_Entity& record) : Ifc_Node(record) {
    // In IFC2X3 argument 3 is a set of document references and not a text, so it is passed over
    // there. The other seven stand at the same positions in both layouts.
    for (uint32_t i = 0; i < 8; ++i)
        if (i != 3 || current_schema != schema_ifc2x3) texts[i] = pooled_or_null(record.get_string(i));
    DocumentOwner = Ifc_Actor_Select::of_record(record.get_referenced_record(8));
    const uint32_t editors = record.list_count(9);
    // Adds one entry for each list item, null when the item has no record, so the size of Editors
    // equals the list's count.
    for (uint32_t j = 0; j < editors; ++j)
        Editors.push_back(Ifc_Actor_Select::of_record(record.get_list_referenced_record(9, j)));
    // times[i] comes from argument 10 + i, so times[2], shown as the electronic format, is
    // argument 12. The order matches time_captions in fill_property_panel.
    for (uint32_t i = 0; i < 5; ++i)
        times[i] = pooled_or_null(record.get_string(10 + i));
    Confidentiality = record.get_enum(15);
    Status = record.get_enum(16);
}

Ifc_Document_Information::~Ifc_Document_Information() {
    free_holder_node(holder);
}

// The node becomes the holder in place of the earlier one. fill_property_panel returns as soon as
// there is a holder, so it adds no rows of its own to a node set here.
bool Ifc_Document_Information::set_tree_node(Ifc_Tree_Node* node) {
    replace_holder_node(holder, node);
    return true;
}

// Builds the rows at the first call and keeps them under holder; later calls return at once, so a
// repeated request does not double them. The node passed in is not used.
void Ifc_Document_Information::fill_property_panel(Ifc_Tree_Node*) {
    if (holder != nullptr) return;
    static constexpr const char16_t* captions[8] = {u"Identification", u"Name",    u"Description",
                                                    u"ULR location",   u"Purpose", u"Intended_use",
                                                    u"Scope",          u"Revision"};
    static constexpr const char16_t* time_captions[5] = {u"Creation time", u"Revision time",
                                                         u"Electronic format", u"Valid from", u"Valid until"};
    Ifc_Tree_Node* group = open_element_specific_node(holder);
    // Plain rows go into the group that open_element_specific_node returned, while the owner and
    // the editors become groups directly under holder. The times added after them therefore still
    // follow the first eight texts in the same group.
    add_texts(group, captions, texts, 8);
    add_actor_group(holder, u"Document owner", DocumentOwner);
    add_editor_groups(holder, Editors);
    add_texts(group, time_captions, times, 5);
    add_enum_row(group, u"Confidentiality type", Confidentiality);
    add_enum_row(group, u"Status type", Status);
    close_element_specific_node(holder);
}

// A document can be reached from several document references as well as by itself; the visited
// mark makes a further call do nothing. The entities of its property tree are handled before the
// base's part.
void Ifc_Document_Information::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_node_entities(target, source, holder);
    Ifc_Node::renumber(target, source);
}

void Ifc_Document_Information::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(actor_of(DocumentOwner), scratch, file);
    for (const auto& editor : Editors)
        write_referenced_entity(actor_of(editor), scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_texts(block, texts, 8);
    block.write_uint(cache_id_of(actor_of(DocumentOwner)));
    // The count goes before the ids so that the reader knows how many to take. A null editor still
    // writes an id, which keeps the count true.
    block.write_uint(static_cast<uint32_t>(Editors.size()));
    for (const auto& editor : Editors)
        block.write_uint(cache_id_of(actor_of(editor)));
    write_texts(block, times, 5);
    block.write_short(Confidentiality);
    block.write_short(Status);
    write_tree_node_ref(this, block, scratch, file);
    record.write_buffer(block);
}

void Ifc_Document_Information::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_texts(scratch, texts, 8);
    DocumentOwner = select_of_cached(scratch.read_uint());
    // The check below divides the bytes left instead of multiplying the count, because a count of
    // 0x40000000 times 4 would wrap to 0 in 32 bits and pass. With 40 bytes left, 10 editors are
    // accepted and 11 throw. The throw comes before the old editors are cleared, but the texts and
    // the owner have been replaced by then.
    const uint32_t editors = scratch.read_uint();
    // Each editor id takes four bytes: a count beyond the block is a lie.
    if (editors > scratch.remaining() / 4) throw KvReadException();
    Editors.clear();
    for (uint32_t j = 0; j < editors; ++j)
        Editors.push_back(select_of_cached(scratch.read_uint()));
    read_texts(scratch, times, 5);
    Confidentiality = scratch.read_short();
    Status = scratch.read_short();
    read_tree_node_ref(this, scratch);
}

// The base takes the external reference's own three arguments, 0 to 2, so this class starts at 3.
// ReferencedDocument is typed, and only document information is asked for.
Ifc_Document_Reference::Ifc_Document_Reference(const Step_Entity& record) : Ifc_External_Reference(record) {
    Description = pooled_or_null(record.get_string(3));
    ReferencedDocument = referenced_as<Ifc_Document_Information>(record, 4);
}

Ifc_Document_Reference::~Ifc_Document_Reference() {
    free_holder_node(holder);
}

bool Ifc_Document_Reference::set_tree_node(Ifc_Tree_Node* node) {
    replace_holder_node(holder, node);
    return true;
}

// The external reference's Location, Identification and Name are not shown.
void Ifc_Document_Reference::fill_property_panel(Ifc_Tree_Node*) {
    if (holder != nullptr) return;
    add_nonempty_text_row(open_element_specific_node(holder), u"Description", Description);
    close_element_specific_node(holder);
}

// Passes the call on to the referenced document before handling its own tree and base. Several
// references may share one document, whose own visited test covers the repeated calls.
void Ifc_Document_Reference::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    if (visited) return;
    renumber_entity(ReferencedDocument, target, source);
    renumber_node_entities(target, source, holder);
    Ifc_External_Reference::renumber(target, source);
}

void Ifc_Document_Reference::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The document's record is written ahead of this one, which stores just its id.
    write_referenced_entity(ReferencedDocument, scratch, file);
    Ifc_External_Reference::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_pooled_text(block, Description);
    block.write_uint(cache_id_of(ReferencedDocument));
    write_tree_node_ref(this, block, scratch, file);
    record.write_buffer(block);
}

void Ifc_Document_Reference::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_External_Reference::read_cache(record, scratch);
    record.read_buffer(scratch);
    Description = read_pooled_text(scratch);
    ReferencedDocument = cached_entity_as<Ifc_Document_Information>(scratch.read_uint());
    read_tree_node_ref(this, scratch);
}

Ifc_Approval::Ifc_Approval(const Step_Entity& record) : Ifc_Node(record) {
    if (current_schema == schema_ifc2x3) {
        // Description, ApprovalDateTime (an entity), ApprovalStatus, ApprovalLevel,
        // ApprovalQualifier, Name, Identifier; the actors come by relationship.
        constexpr int positions[7] = {6, 5, 0, -1, 2, 3, 4};
        // positions[i] is the IFC2X3 argument that fills texts[i], whose order is that of the
        // captions in fill_property_panel. For i = 0 it is 6, the Identifier; for i = 4 it is 2,
        // the ApprovalStatus. The -1 at i = 3 leaves the time of approval unread, since that
        // argument refers to an entity and not to a text.
        for (int i = 0; i < 7; ++i)
            if (positions[i] >= 0)
                texts[i] = pooled_or_null(record.get_string(static_cast<uint32_t>(positions[i])));
        // Returning here leaves both actor selects unset, so an IFC2X3 approval shows no actor
        // groups.
        return;
    }
    // In the later layout the arguments already stand in the order of texts, so no table is
    // needed, and the two actors follow directly at 7 and 8.
    for (uint32_t i = 0; i < 7; ++i)
        texts[i] = pooled_or_null(record.get_string(i));
    RequestingApproval = Ifc_Actor_Select::of_record(record.get_referenced_record(7));
    GivingApproval = Ifc_Actor_Select::of_record(record.get_referenced_record(8));
}

Ifc_Approval::~Ifc_Approval() {
    free_holder_node(holder);
}

bool Ifc_Approval::set_tree_node(Ifc_Tree_Node* node) {
    replace_holder_node(holder, node);
    return true;
}

// Built once under holder, as for document information. Each of the two actors gets its own
// captioned group, which is dropped when it has no rows.
void Ifc_Approval::fill_property_panel(Ifc_Tree_Node*) {
    if (holder != nullptr) return;
    static constexpr const char16_t* captions[7] = {
        u"Identifier", u"Name", u"Description", u"Time of approval", u"Status", u"Level", u"Qualifier"};
    add_texts(open_element_specific_node(holder), captions, texts, 7);
    add_actor_group(holder, u"Requesting approval", RequestingApproval);
    add_actor_group(holder, u"Giving approval", GivingApproval);
    close_element_specific_node(holder);
}

void Ifc_Approval::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    write_referenced_entity(actor_of(RequestingApproval), scratch, file);
    write_referenced_entity(actor_of(GivingApproval), scratch, file);
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    write_texts(block, texts, 7);
    // The requesting actor's id comes before the giving actor's. Both are plain numbers of the
    // same kind, so swapping them on one side only would exchange the two actors without any
    // error.
    block.write_uint(cache_id_of(actor_of(RequestingApproval)));
    block.write_uint(cache_id_of(actor_of(GivingApproval)));
    write_tree_node_ref(this, block, scratch, file);
    record.write_buffer(block);
}

void Ifc_Approval::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    read_texts(scratch, texts, 7);
    RequestingApproval = select_of_cached(scratch.read_uint());
    GivingApproval = select_of_cached(scratch.read_uint());
    read_tree_node_ref(this, scratch);
}

// Argument 5 may name either document information or a document reference, so both classes are
// tried; an entity of any other class is ignored. The objects come from argument 4, which
// associate_objects reads.
void apply_rel_associates_document(const Step_Entity& record) {
    const Step_Entity* relating = record.get_referenced_record(5);
    if (relating == nullptr) return;
    Ifc_Node* document = create_or_find_entity(relating);
    if (auto* information = dynamic_cast<Ifc_Document_Information*>(document))
        associate_objects(record, information, information->associated_objects);
    else if (auto* reference = dynamic_cast<Ifc_Document_Reference*>(document))
        associate_objects(record, reference, reference->associated_objects);
}

void apply_rel_associates_approval(const Step_Entity& record) {
    auto* approval = dynamic_cast<Ifc_Approval*>(create_or_find_entity(record.get_referenced_record(5)));
    if (approval != nullptr) associate_objects(record, approval, approval->associated_objects);
}

// The later schema puts a name and a description in front, which moves both arguments up by two:
// relating from 0 to 2, related from 1 to 3. The link is stored on the relating document alone.
void apply_document_information_relationship(const Step_Entity& record) {
    const bool ifc2x3 = current_schema == schema_ifc2x3;
    auto* relating = dynamic_cast<Ifc_Document_Information*>(entity_of_attribute(record, ifc2x3 ? 0 : 2));
    if (relating != nullptr) read_reference_list(record, ifc2x3 ? 1 : 3, relating->related_documents);
}

// IFC2X3 names one related approval (argument 0) before the relating one.
void apply_approval_relationship(const Step_Entity& record) {
    const bool ifc2x3 = current_schema == schema_ifc2x3;
    auto* relating = dynamic_cast<Ifc_Approval*>(entity_of_attribute(record, ifc2x3 ? 1 : 2));
    if (relating == nullptr) return;
    // The later schema has a list of related approvals at argument 3, while IFC2X3 has a single
    // one, which is added below only if it really is an approval.
    if (!ifc2x3) {
        read_reference_list(record, 3, relating->related_approvals);
        return;
    }
    if (auto* related = dynamic_cast<Ifc_Approval*>(entity_of_attribute(record, 0)))
        relating->related_approvals.add(related);
}
