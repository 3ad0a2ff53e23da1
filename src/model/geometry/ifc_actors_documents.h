// Who did what to a model and which documents and approvals belong to its
// objects: actor roles, organizations, persons and their pairs, document
// information, document references and approvals, the appliers that tie them to
// objects while the spatial tree is built, and their cache records.
#pragma once

#include "core/dptr_vct.h"
#include "model/product/ifc_classifications.h"
#include "model/core/ifc_node.h"

#include <cstdint>
#include <memory>

// Type codes whose records an actor select holds.
bool is_actor_type(int type_code);

// Texts of list argument i joined with CR LF into one pooled text; null for an empty list.
Pooled_Text join_lines_of(const Step_Entity& record, uint32_t i);

class Ifc_Actor_Role : public Ifc_Node {
public:
    Ifc_Actor_Role() = default;
    explicit Ifc_Actor_Role(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    int16_t Role = -1;
    Pooled_Text UserDefinedRole = nullptr;
    Pooled_Text Description = nullptr;
};

// Roles and addresses are not part of the cache record.
class Ifc_Organization : public Ifc_Node {
public:
    Ifc_Organization() = default;
    explicit Ifc_Organization(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Pooled_Text Identification = nullptr;
    Pooled_Text Name = nullptr;
    Pooled_Text Description = nullptr;
    Dptr_vct<Ifc_Node*> Roles{1};
    Dptr_vct<Ifc_Node*> Addresses{1};
};

class Ifc_Person : public Ifc_Node {
public:
    Ifc_Person() = default;
    explicit Ifc_Person(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Pooled_Text Identification = nullptr;
    Pooled_Text FamilyName = nullptr;
    Pooled_Text GivenName = nullptr;
    Pooled_Text MiddleNames = nullptr;
    Pooled_Text PrefixTitles = nullptr;
    Pooled_Text SuffixTitles = nullptr;
    Dptr_vct<Ifc_Node*> Roles{1};
    Dptr_vct<Ifc_Node*> Addresses{1};
};

class Ifc_Person_And_Organization : public Ifc_Node {
public:
    Ifc_Person_And_Organization() = default;
    explicit Ifc_Person_And_Organization(const Step_Entity& record);

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;

    Ifc_Person* ThePerson = nullptr;
    Ifc_Organization* TheOrganization = nullptr;
    Dptr_vct<Ifc_Actor_Role*> Roles{1};
};

// One actor named by a document or an approval, owned by it; holds no actor for
// a record of another type.
class Ifc_Actor_Select {
public:
    explicit Ifc_Actor_Select(Ifc_Node* actor) : actor_(actor) {}
    virtual ~Ifc_Actor_Select() = default;
    Ifc_Actor_Select(const Ifc_Actor_Select&) = delete;
    Ifc_Actor_Select& operator=(const Ifc_Actor_Select&) = delete;

    // The select of a referenced record: null for an unset argument, an empty
    // select for a record that is no actor.
    static std::unique_ptr<Ifc_Actor_Select> of_record(const Step_Entity* record);
    Ifc_Node* actor() const { return actor_; }
    // The actor's group or groups under the node: "Organization", "Person", or for a
    // person and organization both (its own roles are not shown); nothing without one.
    virtual void add_actor_rows(Ifc_Tree_Node* node) const;

private:
    Ifc_Node* actor_;
};

// The "Organization" and "Person" groups with their texts, roles and addresses,
// hung under the node unless empty.
void add_organization_rows(const Ifc_Organization* organization, Ifc_Tree_Node* node);
void add_person_rows(const Ifc_Person* person, Ifc_Tree_Node* node);

class Ifc_Document_Information : public Ifc_Node {
public:
    Ifc_Document_Information() = default;
    // IFC2X3 records have the document references at argument 3, where IFC4 has
    // the location: Location stays null for them.
    explicit Ifc_Document_Information(const Step_Entity& record);
    ~Ifc_Document_Information() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return texts[1]; }
    Pooled_Text get_description() const override { return texts[2]; }
    Ifc_Tree_Node* get_tree_node() const override { return holder; }
    bool set_tree_node(Ifc_Tree_Node* node) override;
    // Builds the rows of the holder node once, whatever node is given; a holder that
    // exists already (built before or read from the cache) is kept as it is.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    // Identification, Name, Description, Location, Purpose, IntendedUse, Scope, Revision.
    Pooled_Text texts[8] = {};
    std::unique_ptr<Ifc_Actor_Select> DocumentOwner;
    // One entry per list item; an entry may be null.
    std::vector<std::unique_ptr<Ifc_Actor_Select>> Editors;
    // CreationTime, LastRevisionTime, ElectronicFormat, ValidFrom, ValidUntil.
    Pooled_Text times[5] = {};
    int16_t Confidentiality = -1;
    int16_t Status = -1;
    Dptr_vct<Ifc_Node*> associated_objects{1};
    Dptr_vct<Ifc_Document_Information*> related_documents{1};
    Ifc_Tree_Node* holder = nullptr;
};

class Ifc_Document_Reference : public Ifc_External_Reference {
public:
    Ifc_Document_Reference() = default;
    explicit Ifc_Document_Reference(const Step_Entity& record);
    ~Ifc_Document_Reference() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_description() const override { return Description; }
    Ifc_Tree_Node* get_tree_node() const override { return holder; }
    bool set_tree_node(Ifc_Tree_Node* node) override;
    // Builds the rows of the holder node once, whatever node is given; a holder that
    // exists already (built before or read from the cache) is kept as it is.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    Pooled_Text Description = nullptr;
    Ifc_Document_Information* ReferencedDocument = nullptr;
    Dptr_vct<Ifc_Node*> associated_objects{1};
    Ifc_Tree_Node* holder = nullptr;
};

class Ifc_Approval : public Ifc_Node {
public:
    Ifc_Approval() = default;
    // Reads IFC2X3 records with their own positions (Description first, Identifier
    // last, the date an entity), IFC4 and later with theirs.
    explicit Ifc_Approval(const Step_Entity& record);
    ~Ifc_Approval() override;

    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override { return texts[1]; }
    Pooled_Text get_description() const override { return texts[2]; }
    Ifc_Tree_Node* get_tree_node() const override { return holder; }
    bool set_tree_node(Ifc_Tree_Node* node) override;
    // Builds the rows of the holder node once, whatever node is given; a holder that
    // exists already (built before or read from the cache) is kept as it is.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    // Identifier, Name, Description, TimeOfApproval, Status, Level, Qualifier.
    Pooled_Text texts[7] = {};
    std::unique_ptr<Ifc_Actor_Select> RequestingApproval;
    std::unique_ptr<Ifc_Actor_Select> GivingApproval;
    Dptr_vct<Ifc_Node*> associated_objects{1};
    Dptr_vct<Ifc_Approval*> related_approvals{1};
    Ifc_Tree_Node* holder = nullptr;
};

// Appliers of the spatial-tree build, each given the parsed relationship record;
// argument positions follow the schema of the file read.
void apply_rel_associates_document(const Step_Entity& record);
void apply_document_information_relationship(const Step_Entity& record);
void apply_rel_associates_approval(const Step_Entity& record);
void apply_approval_relationship(const Step_Entity& record);
