// Ifc_Project: the root of one loaded file - its units and the scales derived from them, the range
// of STEP ids it occupies, its relation index, the STEP header rows and its model-cache record.
#pragma once

#include "geometry/math_types.h"
#include "model/product/ifc_relation_index.h"
#include "model/core/ifc_roots.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Grp_Tree_Node;
class Ifc_Classification;
class Ifc_Conversion_Based_Unit;
class Ifc_SI_Unit;
struct Ifc_File;
class Ifc_Unit;
class Ifc_Unit_Assignment;
class Smp_Tree;

// The loaded-file record's part the project shows: names and the STEP header lists.
struct Project_File_Header {
    std::u16string path;
    std::u16string display_name;
    std::u16string entry_name;           // the model entry inside a project container
    std::vector<std::u16string> rows[9]; // Time Stamp ... Schema Identifiers
};

class Ifc_Project : public Ifc_Object {
public:
    Ifc_Project();
    explicit Ifc_Project(const Step_Entity& record);
    ~Ifc_Project() override;

    void renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) override;
    void write_cache(KvBuff& record, KvBuff& scratch, int file) override;
    void read_cache(KvBuff& record, KvBuff& scratch) override;
    Pooled_Text get_name() const override;
    // The object's rows, "FileName", "LongName", "Phase", then the "File Header" set with the
    // nine lists of the STEP header, each joined with line feeds; texts only when not empty.
    void fill_property_panel(Ifc_Tree_Node* node) override;

    void set_current_length_scale() const { current_length_scale = length_scale; }
    // Reads every unit of the assignment; "-force_mm" on the command line makes lengths millimetres.
    void apply_units();
    // The "FileName" row: the file name, with "|" and the entry name for a project container.
    std::u16string file_name_row() const;

    Pooled_Text LongName = nullptr;
    Pooled_Text Phase = nullptr;
    Ifc_Unit_Assignment* UnitsInContext = nullptr;
    Project_File_Header* file = nullptr; // not owned
    int32_t file_sequence = -1;
    int32_t first_id = 0;
    int32_t last_id = 0;
    double length_scale = 1.0, area_scale = 1.0, volume_scale = 1.0, mass_scale = 1.0, pressure_scale = 1.0;
    uint8_t length_unit = 0, area_unit = 0, volume_unit = 0, mass_unit = 0, pressure_unit = 0;
    OpenGL::Vector3d model_centre{0, 0, 0};
    // A conversion-based length unit of the file whose factor cannot be used (zero, negative, not
    // finite, or given in no length unit): its #n as written (0: none), its name and the factor's
    // value as written; its lengths are read in metres. Or an SI length unit named otherwise than
    // the metre (si set; name is its name's literal, "?" when unknown), read as the metre with its
    // prefix. The load says so.
    struct Unusable_Unit {
        uint32_t number = 0;
        std::string name;
        double factor = 0;
        bool si = false;
    };
    Unusable_Unit unusable_length_unit;
    Relation_Index relation_index;
    // After a revision comparison (Relation_Index::prune).
    void prune_relation_index(Ifc_Entity_Table& entities) { relation_index.prune(entities); }
    // After a merge renumbered the file's entities: the index follows the id translation list;
    // nothing while the list is empty.
    void remap_relation_index();
    // The project's unit of each unit kind literal.
    std::map<int16_t, Ifc_Unit*> default_units;
    // The text of the area or volume unit (kind param_area_measure, param_volume_measure) made of
    // the length unit where the file assigns none (length_power_unit): a file in feet without an
    // area unit holds its areas in square feet. Null for any other kind, for a file that assigns
    // its own, and for a length unit of no known power.
    const char* derived_unit_text(int kind) const;

    // Group-kind trees (ifc_project_groups.cpp).
    // The group-tree node of a record: the one made for it before, else a new node of its entity
    // (created or found), remembered. Null when the record makes no entity.
    Grp_Tree_Node* group_node_for_record(const Step_Entity* record);
    // Layer members: each item of a layer that a product of the tree shows becomes that product;
    // a product met twice in one layer is kept once.
    void assign_layer_products(const Smp_Tree& model);
    // Puts the group nodes that no group took under the systems, groups or zones root by their
    // entity's type; the rest, which no tree shows, are freed. Empties group_nodes.
    void attach_group_nodes();
    // A node under the approvals root per approval, under the documents root per document
    // information and document reference of the table, with their objects as children.
    void build_document_approval_nodes(const Ifc_Entity_Table& entities);
    // The classifications of the table with ids in first .. last (last 0: to the end).
    void collect_classifications(const Ifc_Entity_Table& entities, int32_t first, int32_t last);
    // The two above for a table whose entities that can be documents, approvals or
    // classifications are all at ids (ascending, each once): only those entities are looked at.
    void build_document_approval_nodes(const Ifc_Entity_Table& entities, const std::vector<uint32_t>& ids);
    void collect_classifications(const Ifc_Entity_Table& entities, const std::vector<uint32_t>& ids);
    // Adds one classification of an object in both maps (no duplicate check).
    void add_classification(uint32_t reference_id, uint32_t object_id, bool both_maps);

    using Id_Lists = std::unordered_map<uint32_t, Dptr_vct<uint32_t>>;
    std::unique_ptr<Grp_Tree_Node> layers_root, groups_root, systems_root, zones_root, documents_root,
        approvals_root;
    std::vector<Ifc_Classification*> classifications;
    // Classification reference id -> ids of the objects it classifies.
    Id_Lists classified_objects{8};
    // Product or material id -> ids of its classification references.
    Id_Lists object_classifications{8};
    // Record id -> group node made for it while relationships are applied (not owned: the nodes
    // hang in the trees or are freed by attach_group_nodes).
    std::map<uint32_t, Grp_Tree_Node*> group_nodes;
    // The (group, member) pairs of record ids assigned so far: a member listed again, in one
    // assignment or another, is not shown again (a crafted file lists one 100,000 times). Emptied
    // by attach_group_nodes.
    std::unordered_set<uint64_t> group_members;

private:
    void apply_named_unit(Ifc_Unit* unit);
    void note_unusable_length_unit(const Ifc_Conversion_Based_Unit& unit);
    void note_unusable_length_unit(const Ifc_SI_Unit& unit);
    // Where the assignment holds no area (volume) unit: the square (cube) of the length unit, its
    // scale, code and text.
    void derive_unassigned_units();
    const char* derived_area_text_ = nullptr;
    const char* derived_volume_text_ = nullptr;
    void create_group_roots();
    void renumber_group_trees(Ifc_Entity_Table& target, Ifc_Entity_Table& source);
    void write_group_blocks(KvBuff& record, KvBuff& scratch, int file, bool documents) const;
    void read_group_blocks(KvBuff& record, bool documents);
};

// Frees the nodes of the map that hang in no tree (with their subtrees) and empties the map.
void free_unattached_group_nodes(std::map<uint32_t, Grp_Tree_Node*>& nodes);

// Caps of what a cached classification map may hold.
constexpr uint32_t max_cached_map_entries = 1u << 24;
// Writes a classification map as the project record stores it; read_id_lists throws
// KvReadException when a count is larger than the bytes left can hold.
void write_id_lists(const Ifc_Project::Id_Lists& lists, KvBuff& block);
void read_id_lists(KvBuff& block, Ifc_Project::Id_Lists& lists);
// The map with every key and listed id replaced by new_id of it.
void renumber_id_lists(Ifc_Project::Id_Lists& lists, const std::function<uint32_t(uint32_t)>& new_id);

// The names and header lists of a loaded file as the project shows them: the path, the model
// entry of a project container, then time stamp ... schema identifiers in the order of the rows.
Project_File_Header project_file_header(const Ifc_File& file);

// True when the program was started with "-force_mm".
bool force_millimetres();
